#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A web browser shown inside this component, with the calls of
// juce::WebBrowserComponent. Unlike the toolkit's own browser on Linux it
// sends the extra request headers given to goToURL.
//
// The pages are shown by a helper process, "orvex-web-helper" (a WebKit2GTK
// view in a GtkPlug), started on the first load and embedded here through
// XEmbed. Program and helper talk over a socket pair in the line protocol of
// WebHelperProtocol.h. The helper keeps no cache, cookies or history on disk,
// ends with this component, and dies with the program.
//
// A link that the user follows to another page of the same site (scheme, host
// and port, or https on the same host) as the last goToURL address is
// requested with the same headers; other sites never get them, not even
// through a redirect, nor the user's sign-in in any form an address holds it
// (see SignInGuard). The helper loads no page until the process that renders
// it has answered that this guard is in force. Pages cannot open windows: a
// link meant for a new window opens in the view.
//
// A page asked for is shown, or the component says that it could not be:
// when the helper cannot be started, ends unexpectedly, or has brought no page
// within a time limit (it waits on something, such as a desktop service that
// does not answer, or lost the load), the page is asked for once more, and
// when that brings none either the component draws that in place of the page
// and reports the load as failed. A page that comes later still replaces the
// text.
//
// While the component is hidden (itself or any parent) the page is unloaded;
// when it shows again, the last address given to goToURL is loaded again with
// its headers. The page is a window of its own inside the program's window,
// so components drawn over the browser's area stay behind it.
//
// All calls belong to the message thread, which must be the main thread: the
// helper is killed when the thread that started it ends.
class EmbeddedWebBrowser : public juce::Component,
                           private juce::ComponentListener,
                           private juce::AsyncUpdater,
                           private juce::Timer
{
public:
    EmbeddedWebBrowser();
    ~EmbeddedWebBrowser() override;

    // Loads `url` with the extra header lines ("Name: value") in a GET request;
    // the new address replaces the page. A header line whose name is not an
    // HTTP token or that holds a CR, LF or NUL could smuggle in another header:
    // the whole load is refused (nothing is requested and the page is
    // unloaded). Post data is not supported by the helper: a load with
    // post data is refused likewise rather than sent as a GET.
    // While the component is hidden only the address is kept, for the next show.
    void goToURL(const juce::String& url, const juce::StringArray* headers = nullptr,
                 const juce::MemoryBlock* postData = nullptr);

    // Stops the load in progress; a page already shown stays.
    void stop();

    // The last address given to goToURL (empty after a refused one).
    juce::String getCurrentURL() const;

    // The main frame finished loading a page, with its address (message thread).
    // Not called for the blank page that replaces the page while hidden.
    std::function<void(const juce::String& url)> onPageFinishedLoading;

    // A load failed (reason "cancelled" after stop(); "refused" for a load
    // refused by goToURL; else the network's message).
    std::function<void(const juce::String& url, const juce::String& reason)> onPageLoadFailed;

    // The address of the page that the helper last reported loaded:
    // "about:blank" once the page was unloaded, empty before any.
    juce::String getShownPageURL() const { return shownPageURL; }

    // The helper process id, 0 while none runs.
    int getHelperProcessId() const { return helperPid; }

    // The text drawn in place of a page that could not be shown; empty while
    // there is none.
    juce::String getProblemText() const { return problemText; }

    // Where the helper is looked for: beside the running executable, else in
    // the build folder this code was built in.
    static juce::File findHelperExecutable();

    // For tests: the program started as the helper instead (a file that does
    // not exist: the one found as above again), and the time a load may take
    // to bring its page (defaultStartTimeLimitMs unless changed).
    static constexpr int defaultStartTimeLimitMs = 30000;
    static void setHelperExecutableForTests(const juce::File& executable);
    static void setStartTimeLimitMs(int milliseconds);

    // For tests: told, on the message thread, of every line between the
    // program and its helpers ("to helper: load | <address> | ...", "from
    // helper: started | <address>") and of each helper's start and end, so
    // that a page that never came can be traced. Empty: nothing is told.
    static void setTraceForTests(std::function<void(const juce::String&)> trace);

    void paint(juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    void componentVisibilityChanged(juce::Component&) override;
    void componentMovedOrResized(juce::Component&, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted(juce::Component&) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    void showProblem(const juce::String& text);
    void clearProblem();

    void watchParents();
    void unwatchParents();
    bool isVisibleOnScreen() const;
    void updateVisibility();
    void placeEmbeddedWindow();

    bool startHelper();
    void stopHelper();
    void sendToHelper(const std::vector<std::string>& fields);
    void sendLoad();
    void sendLoadToHelper();
    void readFromHelper();
    void handleHelperLine(const std::string& line);
    bool isCurrentLoad(const std::string& number) const;
    void helperEnded();
    void trace(const juce::String& text) const;

    juce::String lastURL;
    std::vector<std::pair<std::string, std::string>> lastHeaders;
    juce::String shownPageURL;
    bool shown = false;
    bool reloadWhenShown = false;
    int blankPagesPending = 0;   // unloads sent whose blank page was not reported yet
    int loadRetriesLeft = 0;     // times the page is asked for again when it does not come in time
    unsigned long loadsSent = 0; // to the helper now running: the number of the current load
    bool stopRequested = false;
    juce::String problemText;

    int helperPid = 0;
    int channel = -1;
    std::string incoming;

    std::unique_ptr<juce::XEmbedComponent> embedded;
    juce::Array<juce::Component*> watchedParents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EmbeddedWebBrowser)
};
