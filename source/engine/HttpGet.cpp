#include "engine/HttpGet.h"

#include "engine/Utf8Check.h"
#include "siterule/SignInGuard.h"

#include <curl/curl.h>

#include <atomic>
#include <memory>

namespace
{
std::atomic<int> timeoutMs{30000};

// curl_global_init is not safe to run on two threads at once; a static's
// initialisation is.
bool initialiseCurl()
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised;
}

// "Name: value" lines after the status line; a repeated name joins its values with ",".
juce::StringPairArray parseHeaders(const juce::String& text)
{
    juce::StringPairArray headers;
    const auto lines = juce::StringArray::fromLines(text);

    for (int i = 1; i < lines.size(); ++i)
    {
        if (!lines[i].containsChar(':'))
            continue;

        const auto name = lines[i].upToFirstOccurrenceOf(":", false, false).trim();
        const auto value = lines[i].fromFirstOccurrenceOf(":", false, false).trim();
        const auto previous = headers[name];
        headers.set(name, previous.isNotEmpty() ? previous + "," + value : value);
    }

    return headers;
}

// One request's state, handed to curl's callbacks.
struct Transfer
{
    Transfer(CURL* handle, HttpGet::Receiver& r, const std::function<bool()>& stop, int timeout,
             const std::string& address)
        : curl(handle), receiver(r), shouldStop(stop), limitMs(timeout)
    {
        site.setSite(address, {}, SignInGuard::signInOf(address));
    }

    // Hands the status and headers over, once.
    bool startAnswer()
    {
        answerStarted = true;
        long statusCode = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &statusCode);

        if (!receiver.answerStarted((int)statusCode, parseHeaders(headerText)))
            refused = true;

        return !refused;
    }

    CURL* curl;
    HttpGet::Receiver& receiver;
    const std::function<bool()>& shouldStop;
    const int limitMs; // for the connection and for each stall
    SignInGuard site;  // the requested address's site and the sign-in it carries
    juce::String headerText;
    bool answerStarted = false;
    bool refused = false;
    bool redirectOffSite = false;
    bool stopped = false;
    bool stalled = false;
    curl_off_t lastReceived = -1;
    juce::uint32 lastArrival = juce::Time::getMillisecondCounter();
};

// Where the redirect that the answer's headers ask for leads, resolved against
// the address that answered; empty when there is none.
std::string redirectTarget(CURL* curl, const juce::String& headerText)
{
    const auto location = parseHeaders(headerText)["Location"];
    char* current = nullptr;

    if (location.isEmpty() || curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK ||
        current == nullptr)
        return {};

    std::string target;

    if (auto* resolver = curl_url())
    {
        char* resolved = nullptr;

        if (curl_url_set(resolver, CURLUPART_URL, current, 0) == CURLUE_OK &&
            curl_url_set(resolver, CURLUPART_URL, location.toRawUTF8(), 0) == CURLUE_OK &&
            curl_url_get(resolver, CURLUPART_URL, &resolved, 0) == CURLUE_OK)
            target = resolved;

        curl_free(resolved);
        curl_url_cleanup(resolver);
    }

    // What cannot be resolved is judged as it stands: it leads nowhere that
    // could be the site.
    return target.empty() ? location.toStdString() : target;
}

// A request that carries the user's sign-in follows no redirect off its site,
// and no redirect leads off the site with sign-in parameters, as in the web
// helper: the server's answer cannot send the user's sign-in to another host,
// nor have another host's answer taken for the user's.
bool redirectLeavesSite(const Transfer& transfer)
{
    long statusCode = 0;
    char* current = nullptr;

    if (curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &statusCode) != CURLE_OK ||
        statusCode < 300 || statusCode > 399 ||
        curl_easy_getinfo(transfer.curl, CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK)
        return false;

    const auto target = redirectTarget(transfer.curl, transfer.headerText);

    if (target.empty())
        return false;

    // An anonymous request holds no sign-in to lose: it follows a redirect
    // anywhere that does not ask for sign-in parameters.
    if (transfer.site.getSignIn().empty() && !SignInGuard::carriesSignIn(target, {}))
        return false;

    return !transfer.site.decide(target.c_str(), current).toSite;
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const auto length = size * count;
    // A hostile server may send any bytes: broken UTF-8 is replaced before
    // the toolkit's string functions walk the line.
    const auto line = Utf8Check::toText(data, length);

    // A status line begins the headers of a new answer (after a redirection
    // or an interim answer); it stays first, where the parser skips it.
    if (line.startsWithIgnoreCase("HTTP/"))
        transfer.headerText.clear();

    transfer.headerText += line;

    // The blank line ends an answer's headers: curl follows its redirect next.
    if (line.trim().isEmpty() && redirectLeavesSite(transfer))
    {
        transfer.redirectOffSite = true;
        return 0;
    }

    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const auto length = size * count;

    if (!transfer.answerStarted && !transfer.startAnswer())
        return CURL_WRITEFUNC_ERROR;

    if (!transfer.receiver.bodyReceived(data, length))
    {
        transfer.refused = true;
        return CURL_WRITEFUNC_ERROR;
    }

    return length;
}

// Called at least once a second, also while nothing arrives.
int onProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    auto& transfer = *static_cast<Transfer*>(user);

    if (transfer.shouldStop && transfer.shouldStop())
    {
        transfer.stopped = true;
        return 1;
    }

    const auto now = juce::Time::getMillisecondCounter();

    if (received != transfer.lastReceived)
    {
        transfer.lastReceived = received;
        transfer.lastArrival = now;
    }
    else if (now - transfer.lastArrival > (juce::uint32)transfer.limitMs)
    {
        transfer.stalled = true;
        return 1;
    }

    return 0;
}

// The request reached no server at all: what a network outage looks like,
// as opposed to a server that answered wrongly.
bool isUnreachable(CURLcode code)
{
    return code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY ||
           code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT;
}

struct CurlDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

bool setOptions(CURL* curl, const juce::String& address, Transfer& transfer)
{
    const auto timeout = (long)transfer.limitMs;

    return curl_easy_setopt(curl, CURLOPT_URL, address.toRawUTF8()) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 131072L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
}

// Collects a 200 answer's body up to a size.
class MemoryReceiver : public HttpGet::Receiver
{
public:
    MemoryReceiver(juce::MemoryBlock& target, size_t limit) : body(target), maxBytes(limit) {}

    bool answerStarted(int statusCode, const juce::StringPairArray&) override { return statusCode == 200; }

    bool bodyReceived(const char* data, size_t size) override
    {
        if (body.getSize() + size > maxBytes)
            return false;

        body.append(data, size);
        return true;
    }

private:
    juce::MemoryBlock& body;
    size_t maxBytes;
};
} // namespace

HttpGet::Result HttpGet::perform(const juce::URL& url, Receiver& receiver,
                                 const std::function<bool()>& shouldStop)
{
    return perform(url, receiver, shouldStop, getTimeoutMs());
}

HttpGet::Result HttpGet::perform(const juce::URL& url, Receiver& receiver,
                                 const std::function<bool()>& shouldStop, int timeout)
{
    const auto address = url.toString(true);

    if (!isWebAddress(address) || !initialiseCurl())
        return Result::noAnswer;

    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());

    if (curl == nullptr)
        return Result::noAnswer;

    Transfer transfer(curl.get(), receiver, shouldStop, juce::jmax(1, timeout), address.toStdString());

    if (!setOptions(curl.get(), address, transfer))
        return Result::noAnswer;

    const auto code = curl_easy_perform(curl.get());

    if (transfer.stopped)
        return Result::stopped;

    if (transfer.refused)
        return Result::refused;

    if (transfer.redirectOffSite)
    {
        juce::Logger::writeToLog(
            transfer.site.getSignIn().empty()
                ? "A redirect would lead sign-in parameters to another site: not followed."
                : "A redirect would lead the sign-in off its site: not followed.");
        return Result::noAnswer;
    }

    // An answer that ended before any byte of its body still started.
    long statusCode = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &statusCode);

    if (!transfer.answerStarted && statusCode > 0 && !transfer.startAnswer())
        return Result::refused;

    if (!transfer.answerStarted)
        return isUnreachable(code) || transfer.stalled ? Result::unreachable : Result::noAnswer;

    return code == CURLE_OK && !transfer.stalled ? Result::completed : Result::interrupted;
}

bool HttpGet::fetch(const juce::URL& url, size_t maxBytes, const std::function<bool()>& shouldStop,
                    juce::MemoryBlock& body)
{
    body.reset();
    MemoryReceiver receiver(body, maxBytes);

    if (perform(url, receiver, shouldStop) == Result::completed)
        return true;

    body.reset();
    return false;
}

bool HttpGet::isWebAddress(const juce::String& address)
{
    return address.startsWithIgnoreCase("http://") || address.startsWithIgnoreCase("https://");
}

int HttpGet::getTimeoutMs()
{
    return timeoutMs.load();
}

void HttpGet::setTimeoutMs(int milliseconds)
{
    timeoutMs = juce::jmax(1, milliseconds);
}
