// Movie playback: the movie panel, its controls, their timer and the keys.
#include "ui/MainWindow.h"

#include "engine/Core.h"
#include "frame/ApplicationConstants.h"
#include "frame/ModalDialogs.h"
#include "frame/SharedRes.h"
#include "platform/MovieComponent.h"
#include "ui/BackgroundPanel.h"

namespace
{
constexpr int movieControlsIntervalMs = 500;
// How long the window's messages run between leaving the old view and showing the movie.
constexpr int showMovieSettleMs = 100;
// Previous rewinds the chapter on show once it has played longer than this.
constexpr double rewindThresholdSeconds = 5.0;
constexpr double stepSeconds = 10.0;

const juce::String controlsPath("bottomPanel/movieControlsPanel");

// Normal and pressed images from the repository ("<name>-norm", "<name>-down"), drawn as they are.
void setButtonImages(juce::ImageButton& button, const juce::String& imageName)
{
    auto& resources = *SharedRes::getInstance();
    const auto transparent = juce::Colours::transparentWhite;
    button.setImages(false, false, true, resources.getImage(imageName + "-norm"), 1.0f, transparent,
                     juce::Image(), 1.0f, transparent, resources.getImage(imageName + "-down"), 1.0f,
                     transparent, 0.0f);
}

void setButtonImagesIfChanged(juce::ImageButton* button, const juce::String& imageName)
{
    // The refresh runs twice a second: the button is repainted only when its state changed.
    if (button != nullptr && button->getProperties()["images"].toString() != imageName)
    {
        setButtonImages(*button, imageName);
        button->getProperties().set("images", imageName);
    }
}
} // namespace

juce::String MainWindow::formatMovieTime(double seconds)
{
    const int s = (int)seconds;
    return juce::String::formatted("%02d:%02d", s / 60, s % 60);
}

void MainWindow::_showMovie(const juce::String& movieId, bool play)
{
    if (movieId != movieChapterId)
    {
        // The old view goes first and the messages run a moment before the
        // movie shows; a view chosen meanwhile (another chapter's among
        // them) is the user's last choice, and a catalog installed meanwhile
        // may no longer hold the chapter: then this one is not shown.
        _showImage(juce::Image(), false);
        const int shown = viewsShown;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(showMovieSettleMs);

        int course = -1, lesson = -1, chapter = -1;
        if (viewsShown != shown || !core->findMovieId(movieId, course, lesson, chapter))
            return;

        _showView(View::movie);
        movieChapterId = movieId;
        startTimer(movieControlsTimerId, movieControlsIntervalMs);
        movieComponent->stop();
        movieComponent->closeMovie();
        _updateMovieControls();
        resized();
        if (auto* controls = _getComponent(controlsPath))
            controls->setVisible(true);
    }

    // A chapter that plays on is not started again.
    if (movieComponent->isPlaying())
        return;

    if (play)
    {
        _loadAndPlayCurrentMovie();
    }
    else
    {
        _loadCurrentMovieIfNeeded();
        movieComponent->setPosition(0.0);
    }
}

void MainWindow::_hideAndStopMovie()
{
    stopTimer(movieControlsTimerId);
    movieChapterId.clear();
    movieComponent->stop();
    movieComponent->closeMovie();
    setName(ApplicationConstants::s_programName + " " + ApplicationConstants::s_programVersion);

    for (auto* path : {"moviePanel", "bottomPanel/movieControlsPanel"})
        if (auto* component = _getComponent(path))
            component->setVisible(false);
}

void MainWindow::_loadCurrentMovieIfNeeded()
{
    if (movieComponent->isMovieOpen() || movieChapterId.isEmpty())
        return;

    const auto movieId = movieChapterId;

    // Named first, so that the title tells which chapter failed to load.
    setName(core->getCourseTitle(currentCourseIndex) + ", " +
            juce::String(core->getLessonOrder(currentCourseIndex, currentLessonIndex)) + "." +
            juce::String(core->getChapterOrder(movieId)) + " - " + core->getChapterTitle(movieId));

    auto showError = [this](const char* text)
    {
        ModalDialogs::getCurrent().showMessageBox(ModalDialogs::Icon::warning, TRANS("Error"), TRANS(text),
                                                  {}, this);
    };

    const auto file = core->getMovieFile(movieId);

    if (!file.existsAsFile())
    {
        showError("The video file is missing");
        return;
    }

    if (!core->isMovieFileAvailable(movieId))
    {
        showError("The video file is either missing or invalid");
        return;
    }

    std::unique_ptr<juce::FileInputStream> stream = file.createInputStream();

    if (stream == nullptr || !stream->openedOk())
    {
        showError("Error opening video file");
        return;
    }

    // A movie that cannot be decoded is reported through the component's error callback.
    movieComponent->loadMovie(stream.release(), false);
    resized();
}

void MainWindow::_onMovieError()
{
    juce::Logger::writeToLog("movie error: " + movieComponent->getErrorText());

    if (movieErrorBoxPending)
        return;

    // The component reports from inside its own calls (loading among them):
    // the box opens once they have returned, if the chapter is still on show.
    juce::Component::SafePointer<MainWindow> safeThis(this);
    const auto movieId = movieChapterId;
    // Without a player no movie plays, whatever its file holds.
    const auto text = movieComponent->hasPlayerFailed()
                          ? TRANS("The movie player could not be started")
                          : TRANS("The video file is either missing or invalid");
    movieErrorBoxPending = true;

    juce::MessageManager::callAsync(
        [safeThis, movieId, text]
        {
            if (safeThis == nullptr)
                return;

            if (movieId.isNotEmpty() && safeThis->movieChapterId == movieId)
                ModalDialogs::getCurrent().showMessageBox(ModalDialogs::Icon::warning, TRANS("Error"), text,
                                                          {}, safeThis.getComponent());

            if (safeThis != nullptr)
                safeThis->movieErrorBoxPending = false;
        });
}

void MainWindow::_loadAndPlayCurrentMovie()
{
    if (movieChapterId.isEmpty())
        return;

    const auto movieId = movieChapterId;
    _loadCurrentMovieIfNeeded();

    // The box of a failed load runs the message loop: another chapter may be on show by now.
    if (movieChapterId != movieId)
        return;

    core->setYetToBeSeen(movieChapterId, false, true);
    movieComponent->setLooping(false);
    movieComponent->play();
}

void MainWindow::_updateMovieControls()
{
    if (movieChapterId.isEmpty())
        return;

    const auto controls = controlsPath + "/";

    if (auto* slider = _getComponent<juce::Slider>(controls + "volumeSlider"))
        slider->setValue(volume, juce::dontSendNotification);

    setButtonImagesIfChanged(_getComponent<juce::ImageButton>(controls + "playPauseButton"),
                             movieComponent->isPlaying() ? "pause" : "play");
    setButtonImagesIfChanged(_getComponent<juce::ImageButton>(controls + "favoriteToggleButton"),
                             core->isFavorite(movieChapterId) ? "favorites-on" : "favorites");

    movieComponent->setMovieVolume(positionSliderDragging ? 0.0f : volume);

    if (auto* slider = _getComponent<juce::Slider>(controls + "positionSlider"))
    {
        const double duration = movieComponent->getMovieDuration();

        // While the thumb is dragged the picture follows it.
        if (positionSliderDragging)
            movieComponent->setPosition(duration * slider->getValue());
        else
            slider->setValue(duration > 0.0 ? movieComponent->getPosition() / duration : 0.0,
                             juce::dontSendNotification);
    }

    if (auto* label = _getComponent<juce::Label>(controls + "timeLabel"))
        label->setText(formatMovieTime(movieComponent->getPosition()) + " / " +
                           formatMovieTime(movieComponent->getMovieDuration()),
                       juce::dontSendNotification);
}

void MainWindow::sliderValueChanged(juce::Slider* slider)
{
    if (zt::TokenList::fromString(slider->getName()).getToken(0) == "volumeSlider")
    {
        volume = (float)slider->getValue();
        _updateMovieControls();
    }
}

void MainWindow::sliderDragStarted(juce::Slider* slider)
{
    if (zt::TokenList::fromString(slider->getName()).getToken(0) != "positionSlider")
        return;

    playingBeforeDrag = movieComponent->isMovieOpen() && movieComponent->isPlaying();
    positionSliderDragging = true;
    movieComponent->stop();
}

void MainWindow::sliderDragEnded(juce::Slider* slider)
{
    if (zt::TokenList::fromString(slider->getName()).getToken(0) != "positionSlider")
        return;

    positionSliderDragging = false;

    if (movieChapterId.isEmpty())
        return;

    _loadCurrentMovieIfNeeded();
    const double duration = movieComponent->getMovieDuration();

    if (duration > 0.0)
    {
        movieComponent->setPosition(duration * slider->getValue());
        if (playingBeforeDrag)
            movieComponent->play();
        _updateMovieControls();
    }
}

void MainWindow::timerCallback(int timerId)
{
    if (timerId == movieControlsTimerId)
        _updateMovieControls();
}

bool MainWindow::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    // Letters whatever their case and whatever modifiers are held.
    const auto letter = juce::CharacterFunctions::toLowerCase((juce::juce_wchar)key.getKeyCode());

    if (letter == 'o' || letter == 'i')
    {
        if (!movieComponent->isMovieOpen())
            return true;

        // A marker just ahead is the one being played; one just behind was only just passed.
        const double position = movieComponent->getPosition();
        const int index =
            letter == 'o' ? core->getMarkerIndexAfter(movieChapterId, position + 0.1, MovieMarker::normal)
                          : core->getMarkerIndexBefore(movieChapterId, position - 1.0, MovieMarker::normal);

        if (index >= 0)
        {
            movieComponent->setPosition(core->getMarkerTime(movieChapterId, index));
            _updateMovieControls();
        }
        return true;
    }

    if (letter == 's')
    {
        if (auto* editor = _getComponent("bottomPanel/searchPanel/searchEditor"))
            editor->grabKeyboardFocus();
        return true;
    }

    // The marker key, whichever keys type "+" on this keyboard; as with a
    // shortcut, only while the button shows.
    if (key.getTextCharacter() == '+')
    {
        auto* button = _getComponent<juce::Button>(controlsPath + "/addMarkerButton");
        if (button == nullptr || !button->isShowing())
            return false;
        button->triggerClick();
        return true;
    }

    return false;
}

bool MainWindow::_findSteppedChapter(bool forward, int& course, int& lesson, int& chapter) const
{
    int c = -1, l = -1, k = -1;

    if (movieChapterId.isEmpty() || !core->findMovieId(movieChapterId, c, l, k))
        return false;

    // Every chapter of the course in catalog order; lessons without chapters add none.
    struct Place
    {
        int lesson, chapter;
    };
    juce::Array<Place> places;
    int current = -1;

    for (int i = 0; i < core->getNumLessons(c); ++i)
        for (int j = 0; j < core->getNumChapters(c, i); ++j)
        {
            if (i == l && j == k)
                current = places.size();
            places.add({i, j});
        }

    const int count = places.size();

    // The walk wraps around the course and ends at the chapter on show.
    for (int step = 1; step <= count; ++step)
    {
        const auto& place =
            places.getReference(((current + (forward ? step : -step)) % count + count) % count);

        if (core->isMovieFileAvailable(core->getMovieId(c, place.lesson, place.chapter)))
        {
            course = c;
            lesson = place.lesson;
            chapter = place.chapter;
            return true;
        }
    }

    return false;
}

void MainWindow::_stepToChapter(bool forward)
{
    if (movieChapterId.isEmpty())
        return;

    const bool wasPlaying = movieComponent->isPlaying();
    int course, lesson, chapter;

    if (!_findSteppedChapter(forward, course, lesson, chapter))
        return;

    switchToChapter(course, lesson, chapter, false);

    if (wasPlaying && movieChapterId.isNotEmpty())
        _loadAndPlayCurrentMovie();
}

void MainWindow::_onNextButtonClick()
{
    _stepToChapter(true);
}

void MainWindow::_onPreviousButtonClick()
{
    if (movieChapterId.isEmpty())
        return;

    // Well into the chapter, previous goes back to its start first.
    if (movieComponent->getPosition() > rewindThresholdSeconds)
    {
        movieComponent->setPosition(0.0);
        return;
    }

    _stepToChapter(false);
}

void MainWindow::_onOriginalSizeButtonClick()
{
    auto* panel = _getComponent("moviePanel");

    if (!movieComponent->isMovieOpen() || panel == nullptr)
        return;

    int width = 0, height = 0;
    movieComponent->getMovieNormalSize(width, height);
    // A movie without a picture, or one whose size is not known yet, has no size to take.
    if (width <= 0 || height <= 0)
        return;

    width += getWidth() - panel->getWidth();
    height += getHeight() - panel->getHeight();

    // Within the window's own limits, as a drag of its corner: below its
    // minimum the controls of the bottom bar no longer have their room.
    if (auto* limits = getConstrainer())
    {
        width = juce::jlimit(limits->getMinimumWidth(), limits->getMaximumWidth(), width);
        height = juce::jlimit(limits->getMinimumHeight(), limits->getMaximumHeight(), height);
    }

    setSize(width, height);
}
