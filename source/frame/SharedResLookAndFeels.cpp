// The program's two look-and-feels: made, configured and stored once the
// pictures and fonts they draw with are loaded.
#include "frame/SharedRes.h"

#include "frame/ApplicationConstants.h"
#include "frame/CustomLookAndFeel2.h"
#include "frame/SearchTextEditorLookAndFeel.h"

#include <optional>
#include <vector>

namespace
{
using L = CustomLookAndFeel2;

// The outline colour id of the position bar's marker triangles.
constexpr int markerOutlineColourId = 0x20003030;

// One entry of the colour table: a colour id and the colour the custom look reports for it.
struct ColourSetting
{
    int id;
    juce::Colour colour;
};

// Built anew on each call; every id in the list appears once, so the order in which they are
// applied does not change the result.
std::vector<ColourSetting> applicationColours()
{
    using namespace juce;
    const Colour white = Colours::white, black = Colours::black;

    // The last entry uses an id of the program's own rather than one of a toolkit class; setColour
    // keeps it like any other, for the position bar to look up.
    return {
        {TextButton::buttonColourId, white},
        {TextButton::buttonOnColourId, Colour(0xFFAAAAAA)},
        {TextButton::textColourOffId, L::s_almostWhiteOff},
        {TextButton::textColourOnId, L::s_almostWhite},
        {DocumentWindow::textColourId, L::s_almostWhite},
        {Label::textColourId, L::s_almostWhite},
        {ToggleButton::textColourId, L::s_almostWhite},
        {TextEditor::focusedOutlineColourId, black.withAlpha(0.5f)},
        {TextEditor::outlineColourId, black.withAlpha(0.4f)},
        {TextEditor::highlightColourId, L::s_lightestOrange},
        {TextEditor::shadowColourId, white.withAlpha(0.0f)},
        {TextEditor::backgroundColourId, white},
        {Slider::rotarySliderOutlineColourId, white},
        {Slider::rotarySliderFillColourId, white},
        {Slider::trackColourId, white},
        {Slider::thumbColourId, Colour(0xFF666666)}, // grey level 0.4
        {ProgressBar::backgroundColourId, Colour(0xFFB9C3CE)},
        {ProgressBar::foregroundColourId, L::s_lighterOrange},
        {ScrollBar::backgroundColourId, Colours::transparentBlack},
        {ScrollBar::trackColourId, Colours::transparentBlack},
        {ScrollBar::thumbColourId, Colour(0xFFB9C3CE)},
        {AlertWindow::backgroundColourId, Colour(0xFF303030)},
        {AlertWindow::outlineColourId, black},
        {AlertWindow::textColourId, L::s_almostWhite},
        {ComboBox::buttonColourId, Colour(0xFFE0E0E0)},
        {ComboBox::arrowColourId, L::s_almostWhiteOff},
        {PopupMenu::textColourId, black},
        {PopupMenu::highlightedTextColourId, L::s_almostWhite},
        {PopupMenu::backgroundColourId, Colour(0xFF303030)},
        {PopupMenu::highlightedBackgroundColourId, L::s_lighterOrange},
        {TreeView::linesColourId, Colours::transparentBlack},
        {TreeView::backgroundColourId, ApplicationConstants::s_backgroundColour},
        {TooltipWindow::outlineColourId, black},
        {TooltipWindow::backgroundColourId, L::s_lightestOrange},
        {markerOutlineColourId, black},
    };
}
} // namespace

void SharedRes::internal_createLookAndFeels()
{
    // The LED pictures are fetched by key from the repository, so the resources must be loaded
    // before this runs, as the constructor does.
    auto custom =
        std::make_unique<CustomLookAndFeel2>(getDrawable("/vector/led-off"), getDrawable("/vector/led-on"));

    for (const auto& setting : applicationColours())
        custom->setColour(setting.id, setting.colour);

    // A missing typeface leaves the toolkit's font in place.
    const auto fontOf = [this](const char* typefaceName) -> std::optional<juce::Font>
    {
        // A typeface that the repository lacks tests false, and the font setters below are then
        // skipped.
        if (const auto& typeface = getTypeface(typefaceName))
            return juce::Font(typeface);
        return std::nullopt;
    };

    if (const auto bold = fontOf("Lucida Grande Bold"))
    {
        // Button text uses the bold face at 12.5; with no bold face the buttons keep the toolkit's
        // font.
        const auto buttons = bold->withHeight(12.5f);
        custom->setTextButtonFont(&buttons);
    }

    if (const auto regular = fontOf("Lucida Grande Regular"))
    {
        // The window title takes the regular face at its default height; table headers and popup
        // menus share the 13-high version.
        custom->setDocumentWindowTitleFont(&*regular);
        const auto lists = regular->withHeight(13.0f);
        custom->setTableHeaderFont(&lists);
        custom->setPopupMenuFont(&lists);
    }

    // Stored under "/custom"; after the move `custom` is empty, so all its setup has to come
    // first.
    setLookAndFeel("/custom", std::move(custom));

    auto searchEditor = std::make_unique<SearchTextEditorLookAndFeel>();
    // Only the background colour id is set, to fully transparent white; the pill is painted by
    // fillTextEditorBackground, which does not read it.
    searchEditor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha(0.0f));
    // This look derives from the toolkit's V2 look, not the custom one, so none of the colours set
    // above reach it.
    setLookAndFeel("/searchEditor", std::move(searchEditor));
}
