#pragma once

// The window fixture with the server's catalog installed and chapters'
// movies put where the engine looks for them, for the tests of the movie
// panel, its controls and the markers along the position bar. The server's
// chapters are real short movies (320x240, 8 to 15 seconds, a moving
// picture and a voice).

#include "window/WindowFixture.h"

class PlaybackFixture : public WindowFixture
{
protected:
    ~PlaybackFixture() override;

    // Opens the window and installs Anna's catalog; false when either failed.
    // The movie panel's painted pictures are counted in framesPainted.
    bool openWindowWithCatalog();

    // Copies the server's movie of the chapter (or the given file) to the
    // chapter's movie file and lets the engine see it.
    void putMovieInPlace(const juce::String& movieId, const juce::File& source = {});
    void removeMovie(const juce::String& movieId);

    // Shows the chapter as navigation does: the indices first, then _showMovie.
    void show(const juce::String& movieId, bool play);

    // Waits until the movie on show has opened (its duration is known), as
    // it has by the time a user sees the chapter's picture; false when it
    // did not within the time.
    bool waitUntilOpened();

    // Seeks and waits until the movie reports the position.
    void seek(double seconds);

    // The movie id of the course's chapter: "astro-1-2-en" for ("astro", 1, 2).
    static juce::String movieId(const juce::String& course, int lesson, int chapter);

    // A movie made with ffmpeg in the sandbox, or an invalid file on failure:
    // a moving test picture, or another of ffmpeg's sources ("color=c=red").
    juce::File makeMovie(int width, int height, double seconds, const juce::String& source = "testsrc2");
    // A movie with a tone and no picture, made the same way.
    juce::File makeSoundOnlyMovie(double seconds);

    // Makes a one-second movie of the size, puts it in place of the
    // chapter's, shows the chapter without playing and waits until the
    // player knows the movie's size, which it does a moment after the load;
    // false when it did not within the time.
    bool showMovieOfSize(const juce::String& movieId, int width, int height);

    juce::String titleOf() const { return window->getName(); }

    // One mouse event through the window's peer at the component's point:
    // with the left button down, or up.
    void mouse(juce::Component& component, juce::Point<int> point, bool buttonDown);

    // Where the position slider's thumb stands for the value, in the slider's coordinates.
    juce::Point<int> thumbPoint(double value) const;

    MovieComponent& movie() const { return *window->movieComponent; }

    // How long the tests wait for the movie to open, seek, move on or come
    // into view: a sanitizer build on a busy machine takes many seconds for
    // what takes a moment otherwise. Only a failing wait lasts that long.
    static constexpr int movieTimeoutMs = 60000;

    // Pictures painted in the movie panel since the window opened. Those
    // painted after a chapter is shown are its movie's own: a picture is
    // read once one has been painted, never after a time or once the
    // position has moved (it runs ahead of the pictures on a busy machine).
    int framesPainted = 0;

    // The installed catalog again, so that the engine looks at the movie files anew.
    void refreshMovieFiles();

    juce::var content;
};
