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
// from the first byte, after a pause. Once a transfer has begun, an outage
// is waited out without limit: no server reached, a connection closed
// without an answer, an answer saying that the server is down, or an answer
// that breaks off or stops coming; the pause grows from the first one to
// longestPauseFactor times it, and a stop request ends it at once. Where the
// server does answer, only restarts that get further than before go on: a
// few in a row without progress (the answer is not the file, or the whole
// answer is shorter than the catalog says) fail the entry.
// Every report goes to Core::downloadProgressCallback; every log line starts
// with "movieid: " and the movie id.
class DownloadThread : public juce::Thread
{
public:
    // Bytes asked for by each read (not 32768: files and logs rely on it).
    static constexpr int bufferSize = 32678;

    // Restarts in a row that get no further than an earlier attempt before
    // the entry fails (attempts during an outage do not count).
    static constexpr int maxRestartsWithoutProgress = 5;

    // The longest pause between two attempts during an outage, in pauses:
    // 30 s after a first pause of 2 s.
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
    const juce::File& getMovieFile() const { return movieFile; }

    // Marks a waiting entry as downloading and starts its thread; the caller
    // holds the list lock, so no other start can slip in between.
    void start();

    // The first pause before a new attempt (2000 ms unless changed; tests
    // shorten it).
    static int getRestartPauseMs();
    static void setRestartPauseMs(int milliseconds);

    // The pause after this many attempts in a row during an outage: the
    // first pause, doubled from the second on, up to its longest.
    static int getPauseMs(int outageAttemptsInARow);

private:
    class Transfer;

    enum class Attempt
    {
        ended,       // the entry has ended (status, report and log done)
        shortAnswer, // the whole answer was shorter than the catalog says: start over
        notTheFile,  // after an earlier restart, an answer that is not the file: try again
        brokenOff,   // the answer broke off or stopped coming: start over, without limit
        serverDown   // after an earlier restart, no server, no answer, or one saying the
                     // server is down: try again, without limit
    };

    Attempt runAttempt(const juce::String& checksum, int catalogSize, int& bytesReached);

    // Whether an answer with this HTTP status says that the server, or the
    // gateway in front of it, is down for now rather than without the file.
    static bool isServerDownStatus(int statusCode);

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
