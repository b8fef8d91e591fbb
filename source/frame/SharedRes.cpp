#include "frame/SharedRes.h"

#include "zt/Singleton.h"

#include "engine/SmallFileReader.h"
#include "engine/Utf8Check.h"
#include "frame/StartupPrompts.h"
#include "platform/DesktopFolders.h"

std::atomic<SharedRes*> SharedRes::_singletonInstance{nullptr};
juce::CriticalSection SharedRes::_singletonLock;
bool SharedRes::_constructionUnderWay = false;

SharedRes* SharedRes::getInstance()
{
    return zt::getOrCreateSingleton(_singletonInstance, _singletonLock, _constructionUnderWay,
                                    [] { return new SharedRes(); });
}

void SharedRes::deleteInstance()
{
    zt::deleteSingleton(_singletonInstance, _singletonLock);
}

juce::File SharedRes::getTestSiteOverrideFile()
{
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("orvex-testurl.txt");
}

namespace
{
// The override file holds one address: anything longer is no such file.
constexpr size_t maxOverrideBytes = 4096;

// An http or https address with a host and no user name, and nothing in it
// that a request line or a log line would take for something else, or that
// the box would show as nothing or as a space: a wide or no-break blank
// becomes a real one in the request, and a direction control makes the
// address read as another one.
bool isPlainWebAddress(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (Utf8Check::isBlankOrInvisible(*p))
            return false;

    const auto scheme = text.upToFirstOccurrenceOf("://", false, false);

    if (!text.contains("://") || !(scheme.equalsIgnoreCase("http") || scheme.equalsIgnoreCase("https")))
        return false;

    // The authority ends at the path, the query or the fragment. A user's
    // name before the host is refused: readers and fetchers split
    // "a.example@b.example" or ":@9" in different places, so such an address
    // can name one site in the box and have another one fetched.
    const auto rest = text.fromFirstOccurrenceOf("://", false, false);
    const auto authorityEnd = rest.indexOfAnyOf("/?#");
    const auto hostAndPort = authorityEnd < 0 ? rest : rest.substring(0, authorityEnd);

    if (hostAndPort.containsChar('@'))
        return false;

    const bool bracketed = hostAndPort.startsWithChar('[');
    const auto host = bracketed ? hostAndPort.upToFirstOccurrenceOf("]", true, false)
                                : hostAndPort.upToFirstOccurrenceOf(":", false, false);
    const auto port = hostAndPort.substring(host.length());

    // A name (letters of any script), or an address in brackets.
    bool hostIsPlain = host.isNotEmpty();

    if (bracketed)
        hostIsPlain = host.length() > 2 && host.endsWithChar(']') &&
                      host.substring(1, host.length() - 1).containsOnly("0123456789abcdefABCDEF:.");
    else
        for (const auto c : host)
            hostIsPlain = hostIsPlain && (c >= 0xa0 || juce::CharacterFunctions::isLetterOrDigit(c) ||
                                          c == '-' || c == '.' || c == '_' || c == '~');

    return hostIsPlain &&
           (port.isEmpty() || (port.startsWithChar(':') && port.substring(1).containsOnly("0123456789")));
}
} // namespace

juce::String SharedRes::resolveBaseAddress(const juce::File& overrideFile, const juce::String& defaultAddress,
                                           bool& overrideUsed, bool& overrideRefused, juce::String& content)
{
    overrideUsed = false;
    overrideRefused = false;
    content = {};
    juce::String base = defaultAddress;

    // Read with a bound: the name may lead to an endless device or a pipe.
    juce::MemoryBlock data;
    const auto read = SmallFileReader::read(overrideFile, maxOverrideBytes, data);

    if (read != SmallFileReader::Result::missing)
    {
        const auto* bytes = static_cast<const char*>(data.getData());
        const bool isText =
            read == SmallFileReader::Result::read && Utf8Check::isValid(bytes, data.getSize());
        content = Utf8Check::toText(bytes, data.getSize()).trim();

        if (isText && isPlainWebAddress(content))
        {
            // Schemes compare without regard to case; the rest of the program
            // meets the usual lower-case form.
            const auto scheme = content.upToFirstOccurrenceOf("://", false, false);
            base = scheme.toLowerCase() + content.substring(scheme.length());
            overrideUsed = true;
        }
        else
        {
            overrideRefused = true;
        }
    }

    if (!base.endsWithChar('/'))
        base << '/';

    return base;
}

bool SharedRes::internal_prepareDirectory(const juce::File& directory)
{
    if (directory.exists() && !directory.isDirectory())
    {
        if (StartupPrompts::getCurrent().askReplaceFileWithFolder(directory))
            directory.deleteFile();
    }

    directory.createDirectory();
    return directory.isDirectory() && directory.hasWriteAccess();
}

SharedRes::SharedRes()
{
    applicationDataDirectory = DesktopFolders::getApplicationDataDirectory();
    commonDataDirectory = DesktopFolders::getCommonDataDirectory();

    // The common folder belongs to the installation and is only read.
    applicationDataDirectoryUsable = internal_prepareDirectory(applicationDataDirectory);

    const auto overrideFile = getTestSiteOverrideFile();
    bool overrideUsed = false, overrideRefused = false;
    juce::String overrideContent;
    const auto base = resolveBaseAddress(overrideFile, ORVEX_DEFAULT_BASE_URL, overrideUsed, overrideRefused,
                                         overrideContent);

    if (overrideUsed)
    {
        // The test site keeps its data apart from the real one. Its folder is
        // created here too: otherwise nothing of a test run could be saved.
        applicationDataDirectory = applicationDataDirectory.getChildFile("test");
        if (applicationDataDirectoryUsable)
            applicationDataDirectoryUsable = internal_prepareDirectory(applicationDataDirectory);

        StartupPrompts::getCurrent().announceTestSite(overrideContent, overrideFile);
    }
    else if (overrideRefused)
    {
        StartupPrompts::getCurrent().reportInvalidTestSite(overrideContent, overrideFile,
                                                           ORVEX_DEFAULT_BASE_URL);
    }

    catalogUrl = juce::URL(base + "catalog.php");

    internal_loadResources();

    // The look-and-feels come last: they draw with the drawables and fonts
    // loaded above.
    internal_createLookAndFeels();
}

SharedRes::~SharedRes()
{
    SharedRes* self = this;
    _singletonInstance.compare_exchange_strong(self, nullptr);

    // The repository owns the icons; the table only points at them.
    icons.clear();
}

juce::Drawable* SharedRes::getIcon(IconId id) const
{
    return juce::isPositiveAndBelow((int)id, icons.size()) ? icons.getUnchecked((int)id) : nullptr;
}
