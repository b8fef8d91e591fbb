#include "ui/MainWindow.h"

#include "frame/ApplicationConstants.h"

namespace
{
// Shown until the catalog panels are in place.
class PlaceholderContent : public juce::Component
{
public:
    PlaceholderContent() { setSize(1030, 600); }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(ApplicationConstants::s_backgroundColour);
        g.setColour(juce::Colours::darkgrey);
        g.setFont(24.0f);
        g.drawText(ApplicationConstants::s_programName, getLocalBounds(), juce::Justification::centred);
    }
};
} // namespace

MainWindow::MainWindow(const juce::String& title, Core* core_)
    : juce::DocumentWindow(title, ApplicationConstants::s_backgroundColour, juce::DocumentWindow::allButtons),
      core(core_)
{
    setUsingNativeTitleBar(true);
    setContentOwned(new PlaceholderContent(), true);
    setResizable(true, true);
    centreWithSize(getWidth(), getHeight());
}

MainWindow::~MainWindow() = default;

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
