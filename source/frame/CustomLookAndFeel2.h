#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's application-wide look: grey vertical gradients, glossy
// glass-lozenge buttons, near-black texts and orange highlights. It also
// holds the palette of colours that the tree rows, the markers and the
// look's own colour settings share.
//
// Whatever it does not override keeps the toolkit's behaviour.
class CustomLookAndFeel2 : public juce::LookAndFeel_V2
{
public:
    static const juce::Colour s_baseOrange;
    static const juce::Colour s_lightOrange;
    static const juce::Colour s_lighterOrange;
    static const juce::Colour s_lightestOrange;
    static const juce::Colour s_baseGreen;
    static const juce::Colour s_treeViewSelectionColour;
    static const juce::Colour s_treeViewSearchColour;
    static const juce::Colour s_normalMarkersColour;
    static const juce::Colour s_searchMarkersColour;
    static const juce::Colour s_displayBlue;
    static const juce::Colour s_displayDarkBlue;
    static const juce::Colour s_displayOrange;
    static const juce::Colour s_displayDarkOrange;
    // Both near-black: the texts they colour sit on light grey gradients.
    static const juce::Colour s_almostWhite;
    static const juce::Colour s_almostWhiteOff;

    // The two pictures of the toggle buttons' box stay owned by the caller,
    // which must outlive this look (the resource repository does).
    CustomLookAndFeel2(const juce::Drawable* tickBoxOff, const juce::Drawable* tickBoxOn);
    ~CustomLookAndFeel2() override;

    // A font given is copied and used from then on; null goes back to the
    // toolkit's choice.
    void setTextButtonFont(const juce::Font* font);
    void setDocumentWindowTitleFont(const juce::Font* font);
    void setTableHeaderFont(const juce::Font* font);
    void setPopupMenuFont(const juce::Font* font);

    // A glossy button face: a dark outline of the given thickness, a vertical
    // gradient from the colour to a darker shade (the other way round when
    // pressed) and a thin white band along the inside of the top edge. A
    // corner is rounded with the given radius unless one of its sides is flat.
    static void drawGlassLozenge(juce::Graphics& g, float x, float y, float width, float height,
                                 const juce::Colour& colour, float outlineThickness, float cornerSize,
                                 bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom,
                                 bool pressed);

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton,
                          bool isButtonDown) override;
    void drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                     bool ticked, bool isEnabled, bool isMouseOverButton, bool isButtonDown) override;
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& textLayout) override;
    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                         const juce::String& textToShow) override;
    void drawScrollbarButton(juce::Graphics& g, juce::ScrollBar& bar, int width, int height,
                             int buttonDirection, bool isScrollbarVertical, bool isMouseOverButton,
                             bool isButtonDown) override;
    void drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                       bool isMouseDown) override;
    // The toolkit hands over the open state (not whether the item shows a
    // plus) and an area instead of four numbers.
    void drawTreeviewPlusMinusBox(juce::Graphics& g, const juce::Rectangle<float>& area,
                                  juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    juce::Button* createFilenameComponentBrowseButton(const juce::String& text) override;
    void drawCornerResizer(juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void fillResizableWindowBackground(juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border,
                                       juce::ResizableWindow& window) override;
    void drawResizableWindowBorder(juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border,
                                   juce::ResizableWindow& window) override;
    void drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                    int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                    bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton(int buttonType) override;
    void positionDocumentWindowButtons(juce::DocumentWindow& window, int titleBarX, int titleBarY,
                                       int titleBarW, int titleBarH, juce::Button* minimiseButton,
                                       juce::Button* maximiseButton, juce::Button* closeButton,
                                       bool positionTitleBarButtonsOnLeft) override;
    void drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header) override;
    void drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                               const juce::String& columnName, int columnId, int width, int height,
                               bool isMouseOver, bool isMouseDown, int columnFlags) override;

private:
    juce::Font textButtonFont;
    bool textButtonFontSet = false;
    juce::Font documentWindowTitleFont;
    bool documentWindowTitleFontSet = false;
    juce::Font tableHeaderFont;
    bool tableHeaderFontSet = false;
    juce::Font popupMenuFont;
    bool popupMenuFontSet = false;
    const juce::Drawable* tickBoxOff;
    const juce::Drawable* tickBoxOn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CustomLookAndFeel2)
};
