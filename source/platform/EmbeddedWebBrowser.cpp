#include "platform/EmbeddedWebBrowser.h"

#include "platform/DesktopFolders.h"
#include "platform/RetiredEmbeddedWindows.h"
#include "platform/WebHelperProtocol.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const char* const helperName = "orvex-web-helper";
const char* const blankPage = "about:blank";

// The helper takes its end of the channel as this descriptor.
constexpr int helperChannelFd = 3;

juce::File helperForTests;
int startTimeLimitMs = EmbeddedWebBrowser::defaultStartTimeLimitMs;
std::function<void(const juce::String&)> traceForTests;

juce::String joinFields(const std::vector<std::string>& fields)
{
    juce::StringArray texts;
    for (const auto& field : fields)
        texts.add(juce::String::fromUTF8(field.c_str()));
    return texts.joinIntoString(" | ");
}
} // namespace

EmbeddedWebBrowser::EmbeddedWebBrowser()
{
    setOpaque(false);
}

EmbeddedWebBrowser::~EmbeddedWebBrowser()
{
    cancelPendingUpdate();
    unwatchParents();
    stopHelper();
}

juce::File EmbeddedWebBrowser::findHelperExecutable()
{
    if (helperForTests.existsAsFile())
        return helperForTests;

    const auto beside = DesktopFolders::getRunningProgram().getSiblingFile(helperName);

#ifdef ORVEX_WEB_HELPER_BUILD_PATH
    // Test programs live in a folder of their own below the build folder.
    if (!beside.existsAsFile())
        return juce::File(ORVEX_WEB_HELPER_BUILD_PATH);
#endif

    return beside;
}

void EmbeddedWebBrowser::setHelperExecutableForTests(const juce::File& executable)
{
    helperForTests = executable;
}

void EmbeddedWebBrowser::setStartTimeLimitMs(int milliseconds)
{
    startTimeLimitMs = milliseconds;
}

void EmbeddedWebBrowser::setTraceForTests(std::function<void(const juce::String&)> trace)
{
    traceForTests = std::move(trace);
}

void EmbeddedWebBrowser::trace(const juce::String& text) const
{
    if (traceForTests)
        traceForTests(text);
}

//==============================================================================
void EmbeddedWebBrowser::goToURL(const juce::String& url, const juce::StringArray* headers,
                                 const juce::MemoryBlock* postData)
{
    std::vector<std::pair<std::string, std::string>> parsed;
    bool acceptable = postData == nullptr || postData->isEmpty();

    if (headers != nullptr)
    {
        for (const auto& line : *headers)
        {
            std::string name, value;

            if (!WebHelperProtocol::splitHeaderLine(line.toStdString(), name, value))
                acceptable = false;
            else
                parsed.emplace_back(name, value);
        }
    }

    cancelPendingUpdate();
    reloadWhenShown = false;

    if (!acceptable)
    {
        // Neither the new page nor the old one: the caller asked for another.
        lastURL = {};
        lastHeaders.clear();

        if (helperPid != 0)
        {
            sendToHelper({"unload"});
            ++blankPagesPending;
        }

        if (onPageLoadFailed)
            onPageLoadFailed(url, "refused");
        return;
    }

    lastURL = url;
    lastHeaders = std::move(parsed);

    if (isVisibleOnScreen())
        sendLoad();
    else
    {
        trace("hidden: the load waits for the next show");
        reloadWhenShown = true;
    }
}

void EmbeddedWebBrowser::stop()
{
    if (helperPid != 0)
    {
        stopRequested = true;
        sendToHelper({"stop"});
    }
}

juce::String EmbeddedWebBrowser::getCurrentURL() const
{
    return lastURL;
}

//==============================================================================
void EmbeddedWebBrowser::paint(juce::Graphics& g)
{
    if (problemText.isEmpty())
        return;

    g.fillAll(juce::Colours::white);
    g.setColour(juce::Colours::darkgrey);
    g.setFont(16.0f);
    g.drawFittedText(problemText, getLocalBounds().reduced(20), juce::Justification::centred, 4);
}

// The page's window lies over the component: it leaves while the text shows.
void EmbeddedWebBrowser::showProblem(const juce::String& text)
{
    problemText = text;

    if (embedded != nullptr && embedded->getParentComponent() == this)
        removeChildComponent(embedded.get());

    repaint();
}

void EmbeddedWebBrowser::clearProblem()
{
    if (problemText.isEmpty())
        return;

    problemText = {};

    if (embedded != nullptr && shown)
        addAndMakeVisible(*embedded);

    repaint();
}

// The load sent last has brought no page: the helper, or WebKit behind it,
// waits on something, or lost the load (on a busy machine WebKit has been
// seen to start a load and then never send its request). It is asked for
// once more; then the text says so. Should the page come later, it still
// replaces the text.
void EmbeddedWebBrowser::timerCallback()
{
    stopTimer();

    if (!shown || lastURL.isEmpty())
        return;

    if (loadRetriesLeft > 0)
    {
        --loadRetriesLeft;
        juce::Logger::writeToLog("The web helper brought no page in time: the page is asked for again.");
        trace("no page within " + juce::String(startTimeLimitMs) + " ms: asked for again");
        sendLoadToHelper();
        return;
    }

    juce::Logger::writeToLog("The web helper brought no page in time, asked twice.");
    trace("no page within " + juce::String(startTimeLimitMs) + " ms again: the panel says so");
    showProblem(TRANS("The page could not be shown: the web view does not answer."));

    if (onPageLoadFailed)
        onPageLoadFailed(lastURL, "the web helper does not answer");
}

//==============================================================================
void EmbeddedWebBrowser::resized()
{
    if (embedded != nullptr)
        embedded->setBounds(getLocalBounds());
}

void EmbeddedWebBrowser::moved()
{
    placeEmbeddedWindow();
}

void EmbeddedWebBrowser::visibilityChanged()
{
    updateVisibility();
}

void EmbeddedWebBrowser::parentHierarchyChanged()
{
    watchParents();
    updateVisibility();
}

void EmbeddedWebBrowser::componentVisibilityChanged(juce::Component&)
{
    updateVisibility();
}

// The toolkit's embedding follows the moves of the embedding component
// only, not of its parents.
void EmbeddedWebBrowser::componentMovedOrResized(juce::Component&, bool, bool)
{
    placeEmbeddedWindow();
}

void EmbeddedWebBrowser::placeEmbeddedWindow()
{
    if (embedded != nullptr && embedded->getParentComponent() == this)
        embedded->updateEmbeddedBounds();
}

void EmbeddedWebBrowser::componentBeingDeleted(juce::Component& component)
{
    component.removeComponentListener(this);
    watchedParents.removeFirstMatchingValue(&component);
}

// The component's own visibility reaches visibilityChanged(); that of its
// parents only reaches their listeners.
void EmbeddedWebBrowser::watchParents()
{
    unwatchParents();

    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
    {
        parent->addComponentListener(this);
        watchedParents.add(parent);
    }
}

void EmbeddedWebBrowser::unwatchParents()
{
    for (auto* parent : watchedParents)
        parent->removeComponentListener(this);

    watchedParents.clear();
}

// Visible in every level up to a window on the desktop. A minimised window
// still counts: its page stays loaded, as it would in a browser.
bool EmbeddedWebBrowser::isVisibleOnScreen() const
{
    const juce::Component* top = this;

    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
    {
        if (!c->isVisible())
            return false;
        top = c;
    }

    return top->isOnDesktop();
}

void EmbeddedWebBrowser::updateVisibility()
{
    const bool now = isVisibleOnScreen();

    if (now == shown)
        return;

    shown = now;
    trace(shown ? "shown" : "hidden");

    // The embedded X window ignores the visibility of the components around
    // it. Out of the component tree it is taken off the window (unmapped,
    // still holding the helper's view), and put back when shown again.
    if (embedded != nullptr && !shown)
        removeChildComponent(embedded.get());
    else if (embedded != nullptr && shown && problemText.isEmpty())
        addAndMakeVisible(*embedded);

    if (!shown)
    {
        cancelPendingUpdate();
        stopTimer();

        if (helperPid != 0)
        {
            sendToHelper({"unload"});
            ++blankPagesPending;
        }

        reloadWhenShown = lastURL.isNotEmpty();
    }
    else if (reloadWhenShown)
    {
        // Later, so that a caller who shows the browser to load a new address
        // (show, then goToURL) does not first request the old one again.
        triggerAsyncUpdate();
    }
}

void EmbeddedWebBrowser::handleAsyncUpdate()
{
    if (shown && reloadWhenShown)
    {
        reloadWhenShown = false;
        sendLoad();
    }
}

//==============================================================================
void EmbeddedWebBrowser::sendLoad()
{
    if (lastURL.isEmpty())
        return;

    if (helperPid == 0 && !startHelper())
    {
        showProblem(TRANS("The page could not be shown: the web view could not be started."));

        if (onPageLoadFailed)
            onPageLoadFailed(lastURL, "the web helper could not be started");
        return;
    }

    loadRetriesLeft = 1;
    sendLoadToHelper();
}

void EmbeddedWebBrowser::sendLoadToHelper()
{
    std::vector<std::string> fields{"load", lastURL.toStdString()};

    for (const auto& [name, value] : lastHeaders)
    {
        fields.push_back(name);
        fields.push_back(value);
    }

    stopRequested = false;
    ++loadsSent;
    sendToHelper(fields);
    // Runs until the page comes (or the load fails), not only until it starts.
    startTimer(startTimeLimitMs);
}

void EmbeddedWebBrowser::sendToHelper(const std::vector<std::string>& fields)
{
    if (channel < 0)
        return;

    trace("to helper: " + joinFields(fields));
    const auto line = WebHelperProtocol::makeLine(fields);
    size_t written = 0;

    while (written < line.size())
    {
        const auto n = ::send(channel, line.data() + written, line.size() - written, MSG_NOSIGNAL);

        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the helper is gone: its end of the channel reports it
        written += (size_t)n;
    }
}

bool EmbeddedWebBrowser::startHelper()
{
    const auto executable = findHelperExecutable();

    if (!executable.existsAsFile())
    {
        juce::Logger::writeToLog("The web helper is missing: " + executable.getFullPathName());
        return false;
    }

    int ends[2];

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;

    // Everything the child needs is made before fork: between fork and exec
    // it may only make async-signal-safe calls.
    std::string path = executable.getFullPathName().toStdString();
    std::string option = "--channel", number = std::to_string(helperChannelFd);
    char* const arguments[] = {path.data(), option.data(), number.data(), nullptr};
    const pid_t parent = ::getpid();
    const long maxFd = ::sysconf(_SC_OPEN_MAX);

    const pid_t child = ::fork();

    if (child == 0)
    {
        // The helper dies with the thread that started it, the message thread,
        // which lives as long as the program.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);

        if (ends[1] == helperChannelFd)
            ::fcntl(helperChannelFd, F_SETFD, 0);
        else if (::dup2(ends[1], helperChannelFd) < 0)
            ::_exit(127);

            // Nothing else of the program stays open in the helper.
#ifdef SYS_close_range
        if (::syscall(SYS_close_range, helperChannelFd + 1, ~0U, 0) != 0)
#endif
            for (long fd = helperChannelFd + 1; fd < maxFd; ++fd)
                ::close((int)fd);

        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);

        ::execv(path.c_str(), arguments);
        ::_exit(127);
    }

    ::close(ends[1]);

    if (child < 0)
    {
        ::close(ends[0]);
        return false;
    }

    helperPid = (int)child;
    channel = ends[0];
    incoming.clear();
    blankPagesPending = 0;
    loadsSent = 0;

    juce::LinuxEventLoop::registerFdCallback(channel, [this](int) { readFromHelper(); });
    trace("helper started: process " + juce::String(helperPid));
    return true;
}

void EmbeddedWebBrowser::readFromHelper()
{
    juce::Component::SafePointer<EmbeddedWebBrowser> self(this);
    const int readingFrom = channel;
    bool ended = false;
    char buffer[4096];

    for (;;)
    {
        const auto n = ::recv(channel, buffer, sizeof(buffer), MSG_DONTWAIT);

        if (n > 0)
        {
            incoming.append(buffer, (size_t)n);
            continue;
        }

        if (n < 0 && errno == EINTR)
            continue;

        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }

    // What the helper said before it ended still counts.
    for (auto end = incoming.find('\n'); end != std::string::npos; end = incoming.find('\n'))
    {
        const auto line = incoming.substr(0, end);
        incoming.erase(0, end + 1);
        handleHelperLine(line);

        // A callback may have deleted this browser, or ended the helper.
        if (self == nullptr || channel != readingFrom)
            return;
    }

    if (ended)
        helperEnded();
}

void EmbeddedWebBrowser::handleHelperLine(const std::string& line)
{
    std::vector<std::string> fields;

    if (!WebHelperProtocol::parseLine(line, fields))
        return;

    trace("from helper: " + joinFields(fields));
    const auto& message = fields[0];

    if (message == "ready" && fields.size() == 2 && embedded == nullptr)
    {
        const auto window = std::strtoul(fields[1].c_str(), nullptr, 10);

        if (window != 0)
        {
            embedded = std::make_unique<juce::XEmbedComponent>(window, true, false);
            embedded->setBounds(getLocalBounds());

            if (shown && problemText.isEmpty())
                addAndMakeVisible(*embedded);
        }
    }
    else if (message == "started" && fields.size() == 3)
    {
        // A start alone is no page yet: the time limit goes on.
        if (isCurrentLoad(fields[2]) && juce::String::fromUTF8(fields[1].c_str()) != blankPage)
            clearProblem();
    }
    else if (message == "committed" && fields.size() == 3)
    {
        if (isCurrentLoad(fields[2]) && juce::String::fromUTF8(fields[1].c_str()) != blankPage)
        {
            stopTimer();
            clearProblem();
        }
    }
    else if (message == "finished" && fields.size() == 3)
    {
        const auto url = juce::String::fromUTF8(fields[1].c_str());
        shownPageURL = url;

        if (url == blankPage && blankPagesPending > 0)
            --blankPagesPending;
        else
        {
            if (isCurrentLoad(fields[2]))
            {
                stopTimer();
                clearProblem();
            }

            if (onPageFinishedLoading)
                onPageFinishedLoading(url);
        }
    }
    else if (message == "failed" && fields.size() == 4)
    {
        const auto url = juce::String::fromUTF8(fields[1].c_str());
        const auto& reason = fields[2];

        if (url == blankPage && blankPagesPending > 0)
            --blankPagesPending;
        else
        {
            if (isCurrentLoad(fields[3]))
            {
                // A load that the next one replaced ends "cancelled" too: only
                // a stop that was asked for ends the wait for the page.
                if (reason != "cancelled" || stopRequested)
                    stopTimer();

                // WebKit shows its own error page; a stopped load keeps its
                // page. A load sent without the guard shows nothing: the text
                // says why.
                if (reason == WebHelperProtocol::guardMissing)
                {
                    stopTimer();
                    juce::Logger::writeToLog("The web helper's sign-in guard is not in force: the page was "
                                             "not loaded.");
                    showProblem(TRANS("The page could not be shown: the web view cannot keep the sign-in "
                                      "on the site."));
                }
                else if (reason == WebHelperProtocol::signInKept)
                {
                    stopTimer();
                    juce::Logger::writeToLog(
                        "A page would have taken the sign-in to another site: not asked for.");
                    showProblem(TRANS("The page could not be shown: it would take your sign-in to another "
                                      "site."));
                }
                else
                    clearProblem();
            }

            if (onPageLoadFailed)
                onPageLoadFailed(url, juce::String::fromUTF8(reason.c_str()));
        }
    }
}

// Messages about a page carry the number of the load they belong to: a load
// that a later one replaced may still report, and must not end the wait for
// the later one's page nor take its problem text away.
bool EmbeddedWebBrowser::isCurrentLoad(const std::string& number) const
{
    return loadsSent > 0 && number == std::to_string(loadsSent);
}

//==============================================================================
void EmbeddedWebBrowser::helperEnded()
{
    // A later load, or showing the browser again, starts a new one.
    juce::Logger::writeToLog("The web helper ended unexpectedly.");
    trace("helper ended: process " + juce::String(helperPid));
    stopHelper();

    if (lastURL.isNotEmpty())
        showProblem(TRANS("The page could not be shown: the web view ended unexpectedly."));
}

void EmbeddedWebBrowser::stopHelper()
{
    stopTimer();

    // The plug goes back to the helper before the helper goes.
    RetiredEmbeddedWindows::retire(std::move(embedded));

    if (channel >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback(channel);
        sendToHelper({"quit"});
        ::close(channel);
        channel = -1;
    }

    incoming.clear();
    shownPageURL = {};
    blankPagesPending = 0;

    if (helperPid == 0)
        return;

    // It ends by itself on "quit" or on the closed channel; a helper that
    // does not is killed, and in every case waited for, so none is left over.
    const auto pid = (pid_t)helperPid;
    helperPid = 0;
    int status = 0;

    for (int waited = 0; waited < 3000; waited += 10)
    {
        const auto result = ::waitpid(pid, &status, WNOHANG);

        if (result == pid || (result < 0 && errno != EINTR))
            return;

        juce::Thread::sleep(10);
    }

    ::kill(pid, SIGKILL);

    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
}
