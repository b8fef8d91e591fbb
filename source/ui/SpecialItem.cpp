/*
 * Draws a fixed row and maps its type to what it does: home, downloads and preferences act when
 * selected, manual and collapse act when clicked, and separator and title rows only show faint
 * text.
 */
#include "ui/SpecialItem.h"

#include "frame/SharedRes.h"
#include "ui/MainWindow.h"
#include "ui/TreeRowPainting.h"

SpecialItem::SpecialItem(MainWindow* mainWindow_, Core* core_, const juce::String& text_, Type type_)
    : mainWindow(mainWindow_), core(core_), text(text_), type(type_)
{
    setDrawsInLeftMargin(true);
}

juce::String SpecialItem::getUniqueName() const
{
    // The type's number leads the text, so a home row titled "Home" is "1Home".
    return juce::String((int)type) + text;
}

bool SpecialItem::canBeSelected() const
{
    return type == home || type == downloads || type == preferences;
}

void SpecialItem::paintItem(juce::Graphics& g, int width, int height)
{
    const juce::Graphics::ScopedSaveState state(g);
    g.setOpacity(1.0f);

    // The left edge is the tree's, so the highlight also covers the indent left of the row.
    if (isSelected())
        TreeRowPainting::fillSelection(g, -getItemPosition(false).getX(), width, height);

    const char* imageName = nullptr;
    switch (type)
    {
    case home:
        imageName = "icon-home";
        break;
    case collapse:
        imageName = "icon-close";
        break;
    case downloads:
        imageName = "icon-download";
        break;
    case preferences:
        imageName = "icon-preferences";
        break;
    case manual:
        imageName = "icon-manual";
        break;
    case separator:
    case browserTitle:
        break;
    }

    // Rows without an icon still leave the 21-pixel gap before their text.
    if (imageName != nullptr)
    {
        const auto& image = SharedRes::getInstance()->getImage(imageName);
        if (image.isValid())
            g.drawImageAt(image, 0, (height - image.getHeight()) / 2);
    }

    const bool faint = type == separator || type == browserTitle;
    g.setFont(TreeRowPainting::font("Lucida Grande Bold", 13.0f));
    g.setColour(juce::Colours::black.withAlpha(faint ? 0.5f : 1.0f));
    g.drawText(text, juce::Rectangle<int>(21, 0, width, height), juce::Justification::centredLeft, false);
}

void SpecialItem::itemClicked(const juce::MouseEvent& e)
{
    // Kept until the handler returns, across the base call and the window's action.
    const auto inUse = mainWindow->useTreeRow();

    juce::TreeViewItem::itemClicked(e);

    if (type == manual)
        mainWindow->openManual();
    else if (type == collapse)
        mainWindow->collapseAllItems();
}

void SpecialItem::itemSelectionChanged(bool isNowSelected)
{
    const auto inUse = mainWindow->useTreeRow();

    juce::TreeViewItem::itemSelectionChanged(isNowSelected);

    // A row losing the selection opens nothing.
    if (!isNowSelected)
        return;

    if (type == home)
        mainWindow->switchToHome(true);
    else if (type == downloads)
        mainWindow->switchToDownloads();
    else if (type == preferences)
        mainWindow->switchToPreferences();
}
