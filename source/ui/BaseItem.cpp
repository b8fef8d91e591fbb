/*
 * Paints a catalog row from left to right: the search highlight and selection across the tree's
 * full width, the open/close triangle in the indent, the status icon, a favourite star, then the
 * title, bold while unseen. Every state comes from the virtual getters at paint time. A primary
 * press on the icon is routed to iconAreaClicked().
 */
#include "ui/BaseItem.h"

#include "frame/CustomLookAndFeel2.h"
#include "ui/TreeRowPainting.h"
#include "zt/MouseHelpers.h"

const juce::Colour BaseItem::s_emptyTitleColour = juce::Colour::greyLevel(0.3f);

BaseItem::BaseItem(Core* core_, MainWindow* mainWindow_, const juce::String& title_)
    : core(core_), mainWindow(mainWindow_), title(title_)
{
    // Lets paintItem draw left of the row's origin, where the highlight, selection, triangle and
    // star go.
    setDrawsInLeftMargin(true);
}

void BaseItem::paintItem(juce::Graphics& g, int width, int height)
{
    const juce::Graphics::ScopedSaveState state(g);
    g.setOpacity(1.0f);
    // The painting area starts at the tree's left edge, left of the row's own origin.
    const int left = -getItemPosition(false).getX();

    if (_hasSearchOccurrences())
    {
        g.setColour(CustomLookAndFeel2::s_treeViewSearchColour);
        g.fillRect(left, 0, width - left, height);
    }

    if (isSelected())
        TreeRowPainting::fillSelection(g, left, width, height);

    if (mightContainSubItems())
        if (auto* view = getOwnerView())
        {
            const int indent = view->getIndentSize();
            // The triangle gets a box one indent wide, just left of the row's origin.
            view->getLookAndFeel().drawTreeviewPlusMinusBox(
                g, juce::Rectangle<float>((float)-indent, 0.0f, (float)indent, (float)height),
                juce::Colours::white, isOpen(), false);
        }

    const int icon = _getAppropriateIcon();
    if (icon != -1)
        if (auto* drawable = SharedRes::getInstance()->getIcon((SharedRes::IconId)icon))
        {
            // The play icon gets a 15-pixel box. Other icons get 13 pixels, offset by one, so both
            // share the same centre.
            const auto box = icon == SharedRes::playIcon
                                 ? juce::Rectangle<int>(0, (height - 15) / 2, 15, 15)
                                 : juce::Rectangle<int>(1, (height - 15) / 2 + 1, 13, 13);
            drawable->drawWithin(g, box.toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }

    if (_isFavorite())
    {
        const auto& image = SharedRes::getInstance()->getImage("icon-favorites");
        if (image.isValid())
            g.drawImageAt(image, left + 4, (height - 16) / 2);
    }

    g.setFont(
        TreeRowPainting::font(_isYetToBeSeen() ? "Lucida Grande Bold" : "Lucida Grande Regular", 13.0f));
    g.setColour(_getTextColour());
    // The title starts 21 pixels in, past the icon area.
    g.drawText(title, juce::Rectangle<int>(21, 0, width - 21, height), juce::Justification::centredLeft,
               false);
}

bool BaseItem::isOnIcon(const juce::MouseEvent& e, int itemHeight)
{
    // For a row 20 high, a press counts when x is at most 14 and y is between 3 and 17, the
    // 15-pixel icon box.
    return zt::isPrimaryMouseDown(e) && e.x <= 14 && std::abs(e.y - itemHeight / 2) <= 7;
}

void BaseItem::itemClicked(const juce::MouseEvent& e)
{
    if (isOnIcon(e, getItemHeight()))
        iconAreaClicked();
}
