#include "frame/SharedRes.h"

#include "zt/Singleton.h"

#include "engine/SmallFileReader.h"
#include "engine/Utf8Check.h"
#include "frame/StartupPrompts.h"
#include "platform/DesktopFolders.h"

#include <arpa/inet.h>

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

// What an address may hold: the test-site file names the server that every
// request goes to and the box shows it, so nothing may read as another
// address or be fetched as other than it shows. Only this form is taken:
//   scheme  "http" or "https" (any case), then "://"
//   host    a name: dot-separated labels of 1 to 63 ASCII letters, digits
//           and hyphens, 253 characters at most, the last label starting
//           with a letter (a name in another script is written in its
//           "xn--" form; a host of numbers is an address, not a name);
//           or an IPv4 address in dotted decimal; or an IPv6 address in
//           brackets that the system's parser takes
//   port    optional: ":" and 1 to 65535, without leading zeros
//   path    optional: "/" followed by ASCII letters, digits, "-._~!$&'()*+,;=:@/"
//           and "%" with two hexadecimal digits
// No user name, no query, no fragment, and nothing else anywhere.
bool isLetter(juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(juce::juce_wchar c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isHostName(const juce::String& host)
{
    if (host.isEmpty() || host.length() > 253)
        return false;

    const auto labels = juce::StringArray::fromTokens(host, ".", "");

    for (const auto& label : labels)
    {
        if (label.isEmpty() || label.length() > 63)
            return false;

        for (const auto c : label)
            if (!isLetter(c) && !isDigit(c) && c != '-')
                return false;
    }

    return isLetter(labels[labels.size() - 1][0]);
}

bool isSystemAddress(int family, const juce::String& text)
{
    unsigned char address[sizeof(in6_addr)];
    return text.containsOnly("0123456789abcdefABCDEF:.") &&
           ::inet_pton(family, text.toRawUTF8(), address) == 1;
}

bool isPort(const juce::String& port)
{
    return port.isNotEmpty() && port.length() <= 5 && port.containsOnly("0123456789") && port[0] != '0' &&
           port.getIntValue() <= 65535;
}

bool isPath(const juce::String& path)
{
    static const juce::String allowed("-._~!$&'()*+,;=:@/");

    for (auto p = path.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '%')
        {
            for (int i = 0; i < 2; ++i, ++p)
                if (!isHexDigit(*p))
                    return false;
        }
        else if (!isLetter(c) && !isDigit(c) && !allowed.containsChar(c))
        {
            return false;
        }
    }

    return true;
}

bool isPlainWebAddress(const juce::String& text)
{
    const auto scheme = text.upToFirstOccurrenceOf("://", false, false);

    if (!text.contains("://") || !(scheme.equalsIgnoreCase("http") || scheme.equalsIgnoreCase("https")))
        return false;

    const auto rest = text.fromFirstOccurrenceOf("://", false, false);
    const auto pathStart = rest.indexOfChar('/');
    const auto hostAndPort = pathStart < 0 ? rest : rest.substring(0, pathStart);
    const auto path = pathStart < 0 ? juce::String() : rest.substring(pathStart);

    juce::String host, port;
    bool hostIsPlain = false;

    if (hostAndPort.startsWithChar('['))
    {
        const auto close = hostAndPort.indexOfChar(']');
        host = hostAndPort.substring(1, juce::jmax(1, close));
        port = hostAndPort.substring(close + 1);
        hostIsPlain = close > 0 && isSystemAddress(AF_INET6, host);
    }
    else
    {
        host = hostAndPort.upToFirstOccurrenceOf(":", false, false);
        port = hostAndPort.substring(host.length());
        hostIsPlain = isHostName(host) || isSystemAddress(AF_INET, host);
    }

    return hostIsPlain && (port.isEmpty() || (port.startsWithChar(':') && isPort(port.substring(1)))) &&
           isPath(path);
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
