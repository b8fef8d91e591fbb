// The markers and the search hits along the position bar.
#include "ui/MainWindow.h"

#include "engine/Core.h"
#include "engine/MovieMarker.h"
#include "frame/CustomLookAndFeel2.h"
#include "frame/ModalDialogs.h"
#include "platform/MovieComponent.h"
#include "ui/MarkerComponent.h"

#include <cmath>

namespace
{
const juce::String controlsPath("bottomPanel/movieControlsPanel");
constexpr int triangleWidth = 14;
constexpr int triangleHeight = 12;

// Whether the marker at the index still has the time and text it had: a
// modal box or a posted call lets the markers change in between. Times are
// compared as the info file keeps them: a catalog refresh rereads the markers
// from their file, and the same marker then comes back a few bits off.
bool isSameMarker(const Core& core, const juce::String& movieId, int index, double time,
                  const juce::String& text)
{
    return index >= 0 && index < core.getNumMarkers(movieId) &&
           MovieMarker::formatTime(core.getMarkerTime(movieId, index)) == MovieMarker::formatTime(time) &&
           core.getMarkerText(movieId, index) == text;
}
} // namespace

int MainWindow::computeMarkerOffset(double time, double duration, int trackWidth)
{
    if (!(duration > 0.0))
        return 0;

    // A time from an info file or the index may be anything. Further than a
    // track's width beyond either end the triangle is out of sight anyway;
    // there it stays, where the pixel count still fits an int.
    const auto place = time / duration;

    if (std::isnan(place))
        return 0;

    // To the nearest pixel, a tie to the even one.
    return (int)std::nearbyint(juce::jlimit(-1.0, 2.0, place) * trackWidth);
}

void MainWindow::_updateMarkersAndSearchOccurrences()
{
    auto* slider = _getComponent<juce::Slider>(controlsPath + "/positionSlider");

    if (slider == nullptr)
        return;

    for (const bool markers : {true, false})
    {
        auto& components = markers ? markerComponents : searchOccurrenceComponents;
        const juce::String kind = markers ? "markerComponent" : "searchOccurrenceComponent";

        int count = 0;
        if (movieChapterId.isNotEmpty())
            count =
                markers ? core->getNumMarkers(movieChapterId) : core->getNumSearchOccurrences(movieChapterId);

        const int existing = components.size();

        for (int i = existing; i < count; ++i)
        {
            // Markers answer clicks, drags off the bar and double clicks; search hits only clicks.
            auto component = std::make_unique<MarkerComponent>(_getRowName(kind, i), true, markers, markers);
            component->addMarkerListener(this);
            if (!content->addContainedComponent(component.get(), true, controlsPath))
            {
                jassertfalse; // the name is taken: the tree is wrong
                break;
            }
            components.add(component.release());
        }

        count = juce::jmin(count, components.size());

        if (count > 0)
        {
            const int radius = slider->getLookAndFeel().getSliderThumbRadius(*slider);
            const int track = slider->getWidth() - 2 * radius;
            const int x0 = slider->getX() + radius - triangleWidth / 2;
            // The catalog's duration stands in until the movie has opened and knows its own.
            const double movieDuration =
                movieComponent->isMovieOpen() ? movieComponent->getMovieDuration() : 0.0;
            const double duration =
                movieDuration > 0.0 ? movieDuration : (double)core->getChapterDuration(movieChapterId);
            const int y = markers ? slider->getBottom() : slider->getY() - triangleHeight;

            for (int i = 0; i < count; ++i)
            {
                auto* component = components.getUnchecked(i);
                const double time = markers ? core->getMarkerTime(movieChapterId, i)
                                            : core->getSearchOccurrenceTime(movieChapterId, i);

                component->setBounds(x0 + computeMarkerOffset(time, duration, track), y, triangleWidth,
                                     triangleHeight);
                component->setOrientation(markers);
                component->setColour(MarkerComponent::fillColourId,
                                     markers ? CustomLookAndFeel2::s_normalMarkersColour
                                             : CustomLookAndFeel2::s_searchMarkersColour);
                component->setText(markers ? core->getMarkerText(movieChapterId, i) : juce::String());
            }
        }

        for (int i = existing - 1; i >= count; --i)
        {
            content->removeContainedComponent(controlsPath + "/" + _getRowName(kind, i), true, false);
            components.remove(i);
        }
    }
}

void MainWindow::markerClicked(MarkerComponent* marker)
{
    const int markerIndex = markerComponents.indexOf(marker);
    const int hitIndex = searchOccurrenceComponents.indexOf(marker);

    if (movieChapterId.isEmpty() || (markerIndex < 0 && hitIndex < 0))
        return;

    const auto movieId = movieChapterId;
    const double time = markerIndex >= 0 ? core->getMarkerTime(movieId, markerIndex)
                                         : core->getSearchOccurrenceTime(movieId, hitIndex);

    _loadCurrentMovieIfNeeded();

    // A failed load's box lets another chapter come on show meanwhile.
    if (movieChapterId != movieId)
        return;

    movieComponent->setPosition(time);
    movieComponent->play();
    _updateMovieControls();
}

void MainWindow::markerDeleteTriggered(MarkerComponent* marker)
{
    const int index = markerComponents.indexOf(marker);

    if (movieChapterId.isEmpty() || index < 0)
        return;

    // Removed after the triangle's mouse handler has returned, and only when
    // the index still names the marker that was dragged off.
    const auto movieId = movieChapterId;
    const double time = core->getMarkerTime(movieId, index);
    const auto text = core->getMarkerText(movieId, index);
    juce::Component::SafePointer<MainWindow> safeThis(this);

    juce::MessageManager::callAsync(
        [safeThis, movieId, index, time, text]
        {
            if (safeThis != nullptr && isSameMarker(*safeThis->core, movieId, index, time, text))
                safeThis->core->removeMarker(movieId, index, true);
        });
}

void MainWindow::markerRenameTriggered(MarkerComponent* marker)
{
    if (searchOccurrenceComponents.contains(marker))
        return;

    const int index = markerComponents.indexOf(marker);

    if (movieChapterId.isNotEmpty() && index >= 0)
        _onRenameMarkerEvent(index);
}

void MainWindow::_onRenameMarkerEvent(int markerIndex)
{
    if (movieChapterId.isEmpty())
        return;

    const auto movieId = movieChapterId;
    const double time = core->getMarkerTime(movieId, markerIndex);
    const auto oldText = core->getMarkerText(movieId, markerIndex);
    auto text = oldText;

    if (!ModalDialogs::getCurrent().askForText(TRANS("Rename marker"),
                                               TRANS("Enter a new label for the marker"), text, TRANS("OK"),
                                               TRANS("Cancel"), this))
        return;

    // The box ran the message loop: rename only the marker that was asked about.
    if (isSameMarker(*core, movieId, markerIndex, time, oldText))
        core->renameMarker(movieId, markerIndex, text, true);
}

void MainWindow::_onAddMarkerButtonClick()
{
    if (movieChapterId.isEmpty())
        return;

    const auto movieId = movieChapterId;
    juce::String label = "Marker " + juce::String(core->getNumMarkers(movieId) + 1);

    if (!ModalDialogs::getCurrent().askForText(TRANS("New marker"), TRANS("Enter a label for the new marker"),
                                               label, TRANS("OK"), TRANS("Cancel"), this))
        return;

    // The movie played on under the box: the marker takes the position of the moment it was confirmed.
    if (movieChapterId != movieId)
        return;

    double time = 0.0;
    if (movieComponent->isMovieOpen())
        time = movieComponent->getPosition();
    else if (auto* slider = _getComponent<juce::Slider>(controlsPath + "/positionSlider"))
        time = core->getChapterDuration(movieId) * slider->getValue();

    core->addMarker(movieId, MovieMarker::normal, label, time, true);
}
