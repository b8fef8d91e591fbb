#pragma once

#include "engine/Core.h"
#include "engine/LeftoverFiles.h"

#include <atomic>

// One listed chapter download: fetches the movie over HTTP into a temporary
// file beside the movie file, in reads of 32678 bytes, checks it against the
// catalog's MD5 checksum and renames it over the movie file. The movie that
// was there stays playable until the new one has passed the check.
//
// A read that ends short before the catalog's size starts the transfer over
// from the first byte, after a pause. While the server answers, only
// restarts that get further than before go on: a few in a row without
// progress (the answer is not the file, or stays short) fail the entry.
// While no server can be reached at all, as in a network outage, the entry
// keeps trying without limit, the pause growing from the first one to
// longestPauseFactor times it; a stop request ends the pause at once.
// Every report goes to Core::downloadProgressCallback; every log line starts
// with "movieid: " and the movie id.
class DownloadThread : public juce::Thread
{
public:
    // Bytes asked for by each read (not 32768: files and logs rely on it).
    static constexpr int bufferSize = 32678;

    // Restarts in a row that get no further than an earlier attempt before
    // the entry fails (attempts that reached no server do not count).
    static constexpr int maxRestartsWithoutProgress = 5;

    // The longest pause between two attempts that reach no server, in
    // pauses: 30 s after a first pause of 2 s.
    static constexpr int longestPauseFactor = 15;

    DownloadThread(const juce::String& name, Core* owner, const juce::String& movieId,
                   const juce::String& label, const juce::File& movieFile, const juce::URL& address,
                   bool notify);

    // Stops the thread (never by force) and deletes the temporary file.
    ~DownloadThread() override;

    void run() override;

    const juce::String& getMovieId() const { return movieId; }
    const juce::String& getLabel() const { return label; }
    Core::DownloadStatus getStatus() const { return status.load(); }
    Core::DownloadError getError() const { return error.load(); }
    float getProgress() const { return progress.load(); }
    const juce::File& getTemporaryFile() const { return temporaryFile; }

    // Marks a waiting entry as downloading and starts its thread; the caller
    // holds the list lock, so no other start can slip in between.
    void start();

    // The first pause before a new attempt (2000 ms unless changed; tests
    // shorten it).
    static int getRestartPauseMs();
    static void setRestartPauseMs(int milliseconds);

    // The pause after this many attempts in a row that reached no server:
    // the first pause, doubled from the second on, up to its longest.
    static int getPauseMs(int unreachableInARow);

private:
    class Transfer;

    enum class Attempt
    {
        ended,      // the entry has ended (status, report and log done)
        restart,    // a short read: start over from the first byte
        reconnect,  // no usable answer after an earlier restart: try again
        unreachable // no server reached after an earlier restart: try again, without limit
    };

    Attempt runAttempt(const juce::String& checksum, int catalogSize, int& bytesReached);
    void end(Core::DownloadStatus newStatus, Core::DownloadError newError, const juce::String& logText);
    void report(Core::DownloadStatus reportedStatus);
    void log(const juce::String& text) const;

    const bool notify;
    Core* const owner;
    const juce::String movieId;
    const juce::String label;
    std::atomic<Core::DownloadStatus> status{Core::waiting};
    std::atomic<Core::DownloadError> error{Core::noError};
    std::atomic<float> progress{0.0f};
    const juce::File movieFile;
    const juce::File temporaryFile;
    const LeftoverFiles::InUse temporaryInUse;
    const juce::URL address;
    int restartCount = 0;

    // The catalog's date of the chapter, read with the checksum when the
    // transfer starts: the date of the version this movie was checked
    // against, whatever catalog is installed when it ends.
    juce::Time checkedDate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DownloadThread)
};
