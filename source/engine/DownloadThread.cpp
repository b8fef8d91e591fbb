#include "engine/DownloadThread.h"

#include "engine/HttpGet.h"
#include "engine/ThreadStop.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
std::atomic<int> restartPauseMs{2000};

// A progress log line comes once per this many bytes.
constexpr int logInterval = 10000000;

// The MD5 of a file, lower-case hexadecimal. The toolkit's file checksum
// reads 512 bytes per system call; through a buffer it is a quarter faster.
juce::String checksumOf(const juce::File& file)
{
    juce::FileInputStream in(file);

    if (!in.openedOk())
        return {};

    juce::BufferedInputStream buffered(in, 1 << 20);
    return juce::MD5(buffered, -1).toHexString();
}

bool hasChecksum(const juce::File& file, const juce::String& checksum)
{
    const auto actual = checksumOf(file);
    return actual.isNotEmpty() && actual.equalsIgnoreCase(checksum);
}

juce::String countsText(int bytesRead, int byteCount, int catalogSize)
{
    return "bytesRead = " + juce::String(bytesRead) + ", " +
           "bufferSize = " + juce::String(DownloadThread::bufferSize) + ", " +
           "byteCount = " + juce::String(byteCount) + ", " + "numBytes = " + juce::String(catalogSize);
}
} // namespace

//==============================================================================
// One attempt's answer, cut into reads of bufferSize bytes as they arrive;
// each whole read is written to the temporary file and reported.
class DownloadThread::Transfer : public HttpGet::Receiver
{
public:
    enum class Read
    {
        written,
        shortRead,
        ended
    };

    Transfer(DownloadThread& t, juce::FileOutputStream& o, int size) : thread(t), output(o), catalogSize(size)
    {
    }

    bool answerStarted(int statusCode, const juce::StringPairArray& headers) override
    {
        answerStatus = statusCode;
        logStream(headers);
        return statusCode == 200;
    }

    bool bodyReceived(const char* data, size_t size) override
    {
        while (size > 0)
        {
            const auto n = juce::jmin(size, (size_t)(bufferSize - filled));
            memcpy(buffer + filled, data, n);
            filled += (int)n;
            data += n;
            size -= n;

            if (filled == bufferSize)
            {
                filled = 0;

                if (read(bufferSize) != Read::written)
                    return false;
            }
        }

        return true;
    }

    // The last read, once the answer is over: what is left, possibly nothing.
    Read finish()
    {
        if (filled == 0 && byteCount >= catalogSize)
            return Read::written;

        return read(filled);
    }

    // The log line of the answer's address and headers, also when none came.
    void logStream(const juce::StringPairArray& headers)
    {
        streamLogged = true;
        thread.log(" - Download stream created for: " + thread.address.toString(true) +
                   "\n\tReceived headers:\n\t" + headers.getDescription());
    }

    bool hasLoggedStream() const { return streamLogged; }
    int getAnswerStatus() const { return answerStatus; }
    bool hasEnded() const { return ended; }
    int getByteCount() const { return byteCount; }
    int getLastRead() const { return lastRead; }

private:
    Read read(int n)
    {
        lastRead = n;

        if (byteCount >= nextLogThreshold)
        {
            thread.log(" - Download in progress: " + countsText(n, byteCount, catalogSize));
            nextLogThreshold += logInterval;
        }

        const auto newCount = byteCount + n;
        byteCount = newCount;

        // A read ends short only where the answer ended.
        if (n < bufferSize && newCount < catalogSize)
            return Read::shortRead;

        thread.progress = catalogSize > 0 ? (float)newCount / (float)catalogSize : 0.0f;

        if (!output.write(buffer, (size_t)n))
            return endWith(Core::temporaryFileError, " - Download aborted (cannot write to temporary file)");

        if (thread.threadShouldExit())
            return endWith(Core::abortedByUser, " - Download aborted (aborted by user)");

        thread.report(Core::downloading);
        return Read::written;
    }

    Read endWith(Core::DownloadError newError, const juce::String& text)
    {
        ended = true;
        thread.end(Core::failed, newError, text);
        return Read::ended;
    }

    DownloadThread& thread;
    juce::FileOutputStream& output;
    const int catalogSize;
    char buffer[bufferSize];
    int filled = 0;
    int byteCount = 0;
    int lastRead = 0;
    int nextLogThreshold = 0;
    int answerStatus = 0; // none yet
    bool streamLogged = false;
    bool ended = false;
};

//==============================================================================
DownloadThread::DownloadThread(const juce::String& name, Core* owner_, const juce::String& movieId_,
                               const juce::String& label_, const juce::File& movieFile_,
                               const juce::URL& address_, bool notify_)
    : juce::Thread(name), notify(notify_), owner(owner_), movieId(movieId_), label(label_),
      movieFile(movieFile_),
      // Beside the movie file, so that the finished download replaces it in
      // one rename; named after it, so that a later download of the chapter
      // finds it when a kill left it behind.
      temporaryFile(LeftoverFiles::makeTemporaryFor(movieFile_)), temporaryInUse(temporaryFile),
      address(address_)
{
    log(" - Download entry created");
}

DownloadThread::~DownloadThread()
{
    ThreadStop::stopAndWait(*this, 10000);
    temporaryFile.deleteFile();
}

void DownloadThread::start()
{
    status = Core::downloading;

    // Low, but not the toolkit's lowest: on Linux that one runs under
    // SCHED_IDLE, which a busy machine can starve for as long as it is busy.
    startThread(juce::Thread::Priority::low);
}

//==============================================================================
void DownloadThread::run()
{
    error = Core::noError;
    status = Core::downloading;

    juce::String checksum;
    int catalogSize = 0;

    {
        const juce::ScopedReadLock readLock(owner->getLock());

        if (owner->catalog != nullptr)
        {
            checksum = owner->catalog->getChapterMovieChecksum(movieId);
            catalogSize = owner->catalog->getChapterMovieSize(movieId);
            checkedDate = owner->catalog->getChapterDate(movieId);
        }
    }

    log(" - Download entry started");
    movieFile.getParentDirectory().createDirectory();

    // What an earlier process was killed in the middle of writing: as large
    // as the part it had received, and of no use to this transfer.
    LeftoverFiles::removeFor(movieFile);

    if (movieFile.isDirectory())
        return end(Core::failed, Core::movieFileError,
                   " - Download aborted (file already exists but it's a directory)");

    if (movieFile.existsAsFile() && hasChecksum(movieFile, checksum))
    {
        progress = 1.0f;
        return end(Core::completed, Core::noError,
                   " - Download skipped (file already present and checksum matching)");
    }

    int bestReach = 0;
    int restartsWithoutProgress = 0;
    int outageAttemptsInARow = 0;

    for (;;)
    {
        int reached = 0;
        const auto attempt = runAttempt(checksum, catalogSize, reached);

        if (attempt == Attempt::ended)
            return;

        if (attempt == Attempt::brokenOff || attempt == Attempt::serverDown)
        {
            // An outage ends some day: no limit, only longer pauses. The
            // user stops the entry by removing it.
            ++outageAttemptsInARow;
        }
        else
        {
            outageAttemptsInARow = 0;

            if (reached > bestReach)
            {
                bestReach = reached;
                restartsWithoutProgress = 0;
            }
            else if (++restartsWithoutProgress >= maxRestartsWithoutProgress)
            {
                if (attempt == Attempt::notTheFile)
                    return end(Core::failed, Core::connectionError,
                               " - Download aborted (cannot re-establish connection)");

                return end(Core::failed, Core::checksumMismatch,
                           " - Download failed (file on the server shorter than in the catalog)");
            }
        }

        wait(getPauseMs(outageAttemptsInARow));

        if (threadShouldExit())
            return end(Core::failed, Core::abortedByUser, " - Download aborted (aborted by user)");

        if (attempt == Attempt::notTheFile || attempt == Attempt::serverDown)
            log(" - Download restarted (cannot re-establish connection)");
    }
}

int DownloadThread::getPauseMs(int outageAttemptsInARow)
{
    const auto first = getRestartPauseMs();
    const auto longest = first * longestPauseFactor;
    auto pause = first;

    for (int i = 1; i < outageAttemptsInARow && pause < longest; ++i)
        pause *= 2;

    return juce::jmin(pause, longest);
}

bool DownloadThread::isServerDownStatus(int statusCode)
{
    // Service unavailable, and a gateway that finds no server behind it. A
    // 500 is the server's own fault, which may well stay: like any other
    // answer without the file, it fails the entry after a few attempts.
    return statusCode == 502 || statusCode == 503 || statusCode == 504;
}

DownloadThread::Attempt DownloadThread::runAttempt(const juce::String& checksum, int catalogSize,
                                                   int& bytesReached)
{
    movieFile.getParentDirectory().createDirectory();
    temporaryFile.deleteFile();

    // curl hands the body over in pieces of up to 131,072 bytes (its buffer,
    // set by HttpGet), which Transfer cuts into reads of bufferSize (32678)
    // bytes; the reads are gathered here into writes of 256 KB: the file
    // system's cost per write call outweighs the one copy into the buffer,
    // and a larger buffer costs more once other processes share the
    // processor's caches. Measured against curl and md5sum fetching the same
    // 200 MB over loopback (benchmark processes of each size in turns; the
    // download's CPU over theirs, medians): at load 4 to 7, 0.87 with 256 KB,
    // 0.84 with 1 MB, 0.91 with 128 KB and 1.05 with 64 KB; at load 8 to 17,
    // 0.88, 0.91 (single processes up to 1.18), 0.92 and 0.94 (bench/README.md).
    auto output = std::make_unique<juce::FileOutputStream>(temporaryFile, 1 << 18);
    log(" - Temporary file for download: " + temporaryFile.getFullPathName());

    if (output->failedToOpen())
    {
        end(Core::failed, Core::temporaryFileError,
            " - Download aborted (cannot create temporary file for download)");
        return Attempt::ended;
    }

    Transfer transfer(*this, *output, catalogSize);
    const auto result = HttpGet::perform(address, transfer, [this] { return threadShouldExit(); });

    if (!transfer.hasLoggedStream())
        transfer.logStream({});

    if (transfer.hasEnded())
        return Attempt::ended;

    if (result == HttpGet::Result::stopped)
    {
        end(Core::failed, Core::abortedByUser, " - Download aborted (aborted by user)");
        return Attempt::ended;
    }

    // No answer, or one that is not the file: no stream to read.
    if (result == HttpGet::Result::unreachable || result == HttpGet::Result::noAnswer ||
        result == HttpGet::Result::refused)
    {
        if (restartCount > 0)
        {
            const auto answered = result == HttpGet::Result::refused;
            return answered && !isServerDownStatus(transfer.getAnswerStatus()) ? Attempt::notTheFile
                                                                               : Attempt::serverDown;
        }

        end(Core::failed, Core::connectionError, " - Download aborted (cannot establish connection)");
        return Attempt::ended;
    }

    const auto last = transfer.finish();

    if (last == Transfer::Read::ended)
        return Attempt::ended;

    if (last == Transfer::Read::shortRead)
    {
        bytesReached = transfer.getByteCount();
        ++restartCount;
        progress = 0.0f;
        report(Core::downloading);
        log(" - Download restarted\n\t" + countsText(transfer.getLastRead(), bytesReached, catalogSize));

        // A whole answer says how long the server's file is; one that broke
        // off says nothing about it.
        return result == HttpGet::Result::completed ? Attempt::shortAnswer : Attempt::brokenOff;
    }

    output->flush();
    const auto written = output->getStatus().wasOk();
    output.reset();
    log(" - Download to temporary file completed");

    // A full disk may cut a write short without an error on the stream.
    if (!written || temporaryFile.getSize() != (juce::int64)transfer.getByteCount())
    {
        end(Core::failed, Core::temporaryFileError, " - Download aborted (cannot write to temporary file)");
        return Attempt::ended;
    }

    progress = 1.0f;

    if (!hasChecksum(temporaryFile, checksum))
    {
        end(Core::failed, Core::checksumMismatch, " - Download failed (checksum mismatch with catalog)");
        return Attempt::ended;
    }

    // One rename: the earlier movie stays whole until the new one replaces it.
    if (temporaryFile.replaceFileIn(movieFile))
        end(Core::completed, Core::noError, " - Download successful");
    else
        end(Core::failed, Core::movieFileError,
            " - Download failed (cannot move temporary file to final position)");

    return Attempt::ended;
}

//==============================================================================
void DownloadThread::end(Core::DownloadStatus newStatus, Core::DownloadError newError,
                         const juce::String& logText)
{
    error = newError;
    status = newStatus;
    report(newStatus);
    log(logText);
}

void DownloadThread::report(Core::DownloadStatus reportedStatus)
{
    owner->downloadProgressCallback(movieId, reportedStatus, error.load(), notify, movieFile, checkedDate);
}

void DownloadThread::log(const juce::String& text) const
{
    juce::Logger::writeToLog("movieid: " + movieId + text);
}

int DownloadThread::getRestartPauseMs()
{
    return restartPauseMs.load();
}

void DownloadThread::setRestartPauseMs(int milliseconds)
{
    restartPauseMs = juce::jmax(0, milliseconds);
}
