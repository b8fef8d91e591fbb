#include "engine/CatalogRetrieval.h"

#include "engine/HttpGet.h"
#include "engine/LeftoverFiles.h"
#include "engine/SafeFileCopy.h"
#include "engine/StrictXml.h"
#include "frame/SharedRes.h"

namespace CatalogRetrieval
{
namespace
{
std::atomic<int> connectionTimeoutMs{15000};

juce::String languageSuffix(int language)
{
    return language == 0 ? "it" : language == 1 ? "en" : "";
}

juce::URL makeRequest(bool anonymous, const juce::String& username, const juce::String& password,
                      int language, bool nocache)
{
    auto url = SharedRes::getInstance()->getCatalogUrl();

    if (anonymous)
        url = url.withParameter("auth", "0");
    else
        url = url.withParameter("auth", "1")
                  .withParameter("username", username)
                  .withParameter("password", password);

    url = url.withParameter("lang", language == 1 ? "en" : "it");

    if (nocache)
        url = url.withParameter("nocache", "1");

    return url;
}

// Keeps the body of any answer, as the toolkit's stream reads it, up to one
// byte more than maxCatalogBytes: enough to tell that it is too large.
class AnswerReceiver : public HttpGet::Receiver
{
public:
    bool answerStarted(int, const juce::StringPairArray&) override { return true; }

    bool bodyReceived(const char* data, size_t size) override
    {
        const auto room = maxCatalogBytes + 1 - body.getDataSize();
        body.write(data, juce::jmin(size, room));
        return size < room;
    }

    juce::MemoryOutputStream body;
};

// The answer's bytes, at most one more than maxCatalogBytes. A thread that
// must end soon asks with a stop check and HttpGet's own time-out; the other
// callers (the start-up on the message thread) wait at most the connection
// time-out for the connection and for each stall. (The toolkit's stream
// would also do, but it pauses 100 ms while the address is resolved, which
// every start would pay.)
juce::MemoryBlock readAnswer(const juce::URL& url, const std::function<bool()>& shouldStop)
{
    AnswerReceiver receiver;
    const auto result = HttpGet::perform(url, receiver, shouldStop,
                                         shouldStop ? HttpGet::getTimeoutMs() : connectionTimeoutMs.load());
    if (result == HttpGet::Result::completed || receiver.body.getDataSize() > maxCatalogBytes)
        return receiver.body.getMemoryBlock();
    return {};
}

int buildCatalog(const juce::XmlElement& root, bool anonymous, bool online, int language,
                 std::unique_ptr<const Catalog>& catalog)
{
    auto built = std::make_unique<Catalog>();

    if (!built->initialiseFromXml(root, !anonymous, nullptr))
        return invalidCatalog;

    if (online)
    {
        // Written whole through a temporary file and renamed into place, so
        // the earlier copy survives a crash or a full disk whole.
        juce::XmlElement::TextFormat format;
        format.customEncoding = "UTF-8";
        format.lineWrapLength = 60;

        juce::MemoryOutputStream document;
        root.writeTo(document, format);

        // A copy that a kill cut short goes first.
        const auto file = _getCatalogFile(anonymous, built->getUserId(), language);
        LeftoverFiles::removeFor(file);

        juce::MemoryInputStream in(document.getData(), document.getDataSize(), false);
        SafeFileCopy::copy(in, file);
    }

    catalog = std::move(built);
    return catalogRetrieved;
}

int retrieveOnline(int language, const juce::String& username, const juce::String& passwordHash, bool nocache,
                   int* refreshTime, std::unique_ptr<const Catalog>& catalog,
                   const std::function<bool()>& shouldStop)
{
    const bool anonymous = username.isEmpty();
    const auto request = makeRequest(anonymous, username, passwordHash, language, nocache);

    // The logged address is built like the real one but with an empty
    // password, so the digest never reaches the log.
    const auto logged = makeRequest(anonymous, username, {}, language, nocache);
    juce::Logger::writeToLog("retrieving URL: " + logged.toString(true));

    const auto answer = readAnswer(request, shouldStop);
    const auto* bytes = static_cast<const char*>(answer.getData());

    // Only the answer's size: a catalog holds the user's name, e-mail address
    // and sign-in links, and the log may go to the terminal or to a file.
    juce::Logger::writeToLog("received: " + juce::String((juce::int64)answer.getSize()) + " bytes");

    if (answer.isEmpty())
        return noResponse;

    juce::String parseError;
    std::unique_ptr<juce::XmlElement> root;

    if (answer.getSize() > maxCatalogBytes)
        parseError = "answer larger than " + juce::String(maxCatalogBytes) + " bytes";
    else
        root = StrictXml::parse(bytes, answer.getSize(), &parseError);

    if (root == nullptr)
    {
        juce::Logger::writeToLog("XML error:\n" + parseError);
        return invalidCatalog;
    }

    const auto tag = root->getTagName();

    if (tag == "error")
    {
        const auto code = root->getStringAttribute("code");

        if (code == "loginerror")
            return wrongCredentials;
        if (code == "userpwdmissing")
            return credentialsMissing;
        if (code == "unsupportedlanguage")
            return unsupportedLanguage;
        if (code == "dberror")
            return serverDatabaseError;

        return serverError;
    }

    if (tag == "maintenance")
        return serverMaintenance;

    if (tag != "catalog")
        return invalidCatalog;

    if (!nocache && root->getBoolAttribute("cached"))
    {
        if (refreshTime != nullptr)
            *refreshTime = readRefreshTime(root->getStringAttribute("refreshtime"));

        return catalogUnchanged;
    }

    return buildCatalog(*root, anonymous, true, language, catalog);
}

int retrieveLocalCopy(int language, const juce::String& userId, std::unique_ptr<const Catalog>& catalog)
{
    const bool anonymous = userId.isEmpty();
    const auto file = _getCatalogFile(anonymous, userId, language);

    // Offline, nothing else would remove a copy that a kill cut short.
    LeftoverFiles::removeFor(file);

    if (!file.existsAsFile())
        return localCopyMissing;

    const auto root = StrictXml::parseFile(file, maxCatalogBytes);

    if (root == nullptr)
        return localCopyUnreadable;

    return buildCatalog(*root, anonymous, false, language, catalog);
}
} // namespace

int readRefreshTime(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    juce::int64 seconds = 0;

    if (negative)
        ++p;

    for (; *p >= '0' && *p <= '9'; ++p)
        seconds = juce::jmin((juce::int64)maxRefreshTime, seconds * 10 + (*p - '0'));

    return negative ? 0 : (int)seconds;
}

int getConnectionTimeoutMs()
{
    return connectionTimeoutMs.load();
}

void setConnectionTimeoutMs(int milliseconds)
{
    connectionTimeoutMs.store(milliseconds);
}

juce::File _getCatalogFile(bool anonymous, const juce::String& userId, int language)
{
    const auto name = "cat" + (anonymous ? juce::String() : juce::File::createLegalFileName(userId)) +
                      languageSuffix(language) + ".xml";
    return SharedRes::getInstance()->getApplicationDataDirectory().getChildFile(name);
}

int _retrieveCatalog(bool online, int language, const juce::String& userId, const juce::String& username,
                     const juce::String& passwordHash, bool nocache, int* refreshTime,
                     std::unique_ptr<const Catalog>& catalog, const std::function<bool()>& shouldStop)
{
    if (online)
        return retrieveOnline(language, username, passwordHash, nocache, refreshTime, catalog, shouldStop);

    return retrieveLocalCopy(language, userId, catalog);
}
} // namespace CatalogRetrieval
