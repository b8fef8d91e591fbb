#include "frame/SharedRes.h"

#include "zt/Singleton.h"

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

juce::String SharedRes::resolveBaseAddress(const juce::File& overrideFile, const juce::String& defaultAddress,
                                           bool& overrideUsed, bool& overrideRefused, juce::String& content)
{
    overrideUsed = false;
    overrideRefused = false;
    content = {};
    juce::String base = defaultAddress;

    if (overrideFile.existsAsFile())
    {
        content = overrideFile.loadFileAsString().trim();
        const juce::URL address(content);
        const auto scheme = address.getScheme();
        const bool valid = (scheme.equalsIgnoreCase("http") || scheme.equalsIgnoreCase("https")) &&
                           address.getDomain().isNotEmpty() && !content.containsAnyOf(" \t\r\n");

        if (valid)
        {
            // Schemes compare without regard to case; the rest of the program
            // meets the usual lower-case form.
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
