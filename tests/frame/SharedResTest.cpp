// The shared resources' data folders and server address.
#include "frame/SharedRes.h"
#include "frame/StartupPrompts.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Records each box instead of showing it.
struct RecordingPrompts : StartupPrompts
{
    bool answerDelete = true;
    juce::StringArray shown;

    bool askReplaceFileWithFolder(const juce::File& directory) override
    {
        shown.add("replace " + directory.getFullPathName());
        return answerDelete;
    }

    void announceTestSite(const juce::String& baseAddress, const juce::File& overrideFile) override
    {
        shown.add("test site " + baseAddress + " in " + overrideFile.getFullPathName());
    }

    void reportInvalidTestSite(const juce::String& content, const juce::File&, const juce::String&) override
    {
        shown.add("invalid " + content);
    }

    void reportUnusableDataDirectory(const juce::File& directory) override
    {
        shown.add("unusable " + directory.getFullPathName());
    }
};

juce::File home()
{
    return TestEnvironment::getHome();
}

juce::File overrideFile()
{
    return home().getChildFile("orvex-testurl.txt");
}

juce::File dataRoot()
{
    return home().getChildFile(".local/share/Quillora/Orvex-Player");
}

juce::String defaultCatalogAddress()
{
    juce::String base(ORVEX_DEFAULT_BASE_URL);
    if (!base.endsWithChar('/'))
        base << '/';
    return base + "catalog.php";
}

class SharedResTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SharedRes::deleteInstance();
        cleanHome();
        StartupPrompts::setCurrent(&prompts);
    }

    void TearDown() override
    {
        SharedRes::deleteInstance();
        StartupPrompts::setCurrent(nullptr);
        cleanHome();
    }

    static void cleanHome()
    {
        TestEnvironment::setVariable("XDG_DATA_HOME", {});
        home().getChildFile(".local").setReadOnly(false, true);
        home().getChildFile(".local").deleteRecursively();
        home().getChildFile("blocker").deleteFile();
        overrideFile().deleteRecursively();
    }

    // A fresh instance, as the per-process set-up makes it.
    SharedRes& makeInstance()
    {
        SharedRes::deleteInstance();
        auto* instance = SharedRes::getInstance();
        EXPECT_NE(instance, nullptr);
        return *instance;
    }

    RecordingPrompts prompts;
};

TEST_F(SharedResTest, TestSiteOverrideFile)
{
    struct Case
    {
        const char* label;
        std::optional<juce::String> content; // nullopt: no file
        bool asFolder;
        juce::String catalogAddress;
        bool testFolder;
        juce::String box;                      // empty: none
        std::function<void()> place = nullptr; // puts something other than a text file there
    };
    const auto overridePath = overrideFile().getFullPathName();
    const Case cases[] = {
        {"absent", std::nullopt, false, defaultCatalogAddress(), false, {}},
        {"trimmed, slash added", " \t http://test.example/site \r\n", false,
         "http://test.example/site/catalog.php", true,
         "test site http://test.example/site in " + overridePath},
        {"final slash kept", "https://test.example:8443/base/\n", false,
         "https://test.example:8443/base/catalog.php", true,
         "test site https://test.example:8443/base/ in " + overridePath},
        {"scheme in capitals", "HTTP://test.example/Site", false, "http://test.example/Site/catalog.php",
         true, "test site HTTP://test.example/Site in " + overridePath},
        {"scheme in mixed case", "Https://test.example/", false, "https://test.example/catalog.php", true,
         "test site Https://test.example/ in " + overridePath},
        {"a folder of that name", std::nullopt, true, defaultCatalogAddress(), false, {}},
        {"empty", "  \n", false, defaultCatalogAddress(), false, "invalid "},
        {"file address", "file:///etc/passwd", false, defaultCatalogAddress(), false,
         "invalid file:///etc/passwd"},
        {"no address", "garbage", false, defaultCatalogAddress(), false, "invalid garbage"},
        {"a @ in the path", "http://test.example/people/@anna", false,
         "http://test.example/people/@anna/catalog.php", true,
         "test site http://test.example/people/@anna in " + overridePath},
        {"address in brackets", "http://[::1]:8765", false, "http://[::1]:8765/catalog.php", true,
         "test site http://[::1]:8765 in " + overridePath},
        // An address without a host, or with text that is no address.
        {"no host", "http:///path", false, defaultCatalogAddress(), false, "invalid http:///path"},
        {"no host before the port", "http://:8765/", false, defaultCatalogAddress(), false,
         "invalid http://:8765/"},
        {"port not a number", "http://test.example:80a/", false, defaultCatalogAddress(), false,
         "invalid http://test.example:80a/"},
        // A user's name before the host: the box would name one site and another would be fetched.
        {"another site's name as the user's", "http://evil.example@127.0.0.1:8765/", false,
         defaultCatalogAddress(), false, "invalid http://evil.example@127.0.0.1:8765/"},
        {"user and port", "https://tester@test.example:8443/x", false, defaultCatalogAddress(), false,
         "invalid https://tester@test.example:8443/x"},
        {"user and password", "http://anna:secret@test.example/", false, defaultCatalogAddress(), false,
         "invalid http://anna:secret@test.example/"},
        {"empty user and password", "http://:@9/", false, defaultCatalogAddress(), false,
         "invalid http://:@9/"},
        {"control character", "http://test.example/a\x01b", false, defaultCatalogAddress(), false,
         "invalid http://test.example/a\x01b"},
        {"delete character in the host", "http://test\x7f.example/", false, defaultCatalogAddress(), false,
         "invalid http://test\x7f.example/"},
        {"tab inside", "http://test.example/\thttp://other.example/", false, defaultCatalogAddress(), false,
         "invalid http://test.example/\thttp://other.example/"},
        {"markup in the host", "http://<test>.example/", false, defaultCatalogAddress(), false,
         "invalid http://<test>.example/"},
        // Read with a bound: these would fill the memory or never end.
        {"longer than any address", "http://test.example/" + juce::String::repeatedString("x", 5000), false,
         defaultCatalogAddress(), false, "invalid "},
        {"a link to an endless device", std::nullopt, false, defaultCatalogAddress(), false, "invalid ",
         [] { ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(overrideFile(), true)); }},
        {"a named pipe that nobody writes", std::nullopt, false, defaultCatalogAddress(), false, "invalid ",
         [] { ASSERT_EQ(::mkfifo(overrideFile().getFullPathName().toRawUTF8(), 0600), 0); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        cleanHome();
        prompts.shown.clear();

        if (c.asFolder)
        {
            ASSERT_TRUE(overrideFile().createDirectory());
        }
        if (c.content)
        {
            ASSERT_TRUE(overrideFile().replaceWithText(*c.content));
        }
        if (c.place != nullptr)
            c.place();

        auto& shared = makeInstance();

        EXPECT_EQ(shared.getCatalogUrl().toString(true), c.catalogAddress);
        EXPECT_EQ(prompts.shown, c.box.isEmpty() ? juce::StringArray() : juce::StringArray(c.box));
        EXPECT_TRUE(dataRoot().isDirectory());

        const auto expectedData = c.testFolder ? dataRoot().getChildFile("test") : dataRoot();
        EXPECT_EQ(shared.getApplicationDataDirectory(), expectedData);
        EXPECT_TRUE(expectedData.isDirectory());
        EXPECT_TRUE(shared.isApplicationDataDirectoryUsable());
    }
}

// An address is taken only in its plain form: characters that show as
// nothing or as a space, or as another character, let the box name one
// address while another is fetched (U+3000 becomes a real space in the
// request, a direction control turns part of the address round, a filler
// shows as nothing), and a port, host or query that the fetch reads
// otherwise than the box shows does the same.
TEST_F(SharedResTest, TestSiteAddressIsTakenOnlyInItsPlainForm)
{
    struct Case
    {
        const char* label;
        std::string address; // UTF-8
        bool used;
    };
    const Case cases[] = {
        {"no-break space in the host", "http://127.0.0.1\xc2\xa0x:8765/", false},
        {"ideographic space in the host", "http://127.0.0.1\xe3\x80\x80x:8765/", false},
        {"thin space in the host", "http://test\xe2\x80\x89.example/", false},
        {"ogham space mark in the path",
         "http://test.example/a\xe1\x9a\x80"
         "b",
         false},
        {"line separator in the host", "http://test.example\xe2\x80\xa8other.example/", false},
        {"paragraph separator in the path",
         "http://test.example/a\xe2\x80\xa9"
         "b",
         false},
        {"right-to-left override in the host", "http://\xe2\x80\xaemoc.elpmaxe/", false},
        {"left-to-right embedding in the path", "http://test.example/\xe2\x80\xaax", false},
        {"right-to-left isolate in the host", "http://test\xe2\x81\xa7.example/", false},
        {"right-to-left mark in the host", "http://test\xe2\x80\x8f.example/", false},
        {"zero-width space in the host", "http://test\xe2\x80\x8b.example/", false},
        {"zero-width joiner in the host", "http://test\xe2\x80\x8d.example/", false},
        {"word joiner in the host", "http://test\xe2\x81\xa0.example/", false},
        {"byte order mark inside", "http://test.example/\xef\xbb\xbf", false},
        {"soft hyphen in the host", "http://te\xc2\xadst.example/", false},
        {"language tag in the path", "http://test.example/\xf3\xa0\x80\x81", false},
        {"combining grapheme joiner in the host", "http://127.0.0.1\xcd\x8f:8797/", false},
        {"hangul filler in the host", "http://test\xe3\x85\xa4.example/", false},
        {"hangul choseong filler in the host", "http://test\xe1\x85\x9f.example/", false},
        {"hangul jungseong filler in the host", "http://test\xe1\x85\xa0.example/", false},
        {"halfwidth hangul filler in the host", "http://test\xef\xbe\xa0.example/", false},
        {"braille blank in the host", "http://test\xe2\xa0\x80.example/", false},
        {"variation selector in the host", "http://test\xef\xb8\x8f.example/", false},
        {"supplementary variation selector in the host", "http://test\xf3\xa0\x84\x80.example/", false},
        {"khmer vowel in the host", "http://test\xe1\x9e\xb4.example/", false},
        {"khmer vowel in the path", "http://test.example/a\xe1\x9e\xb5/", false},
        {"fullwidth digits", "http://\xef\xbc\x91\xef\xbc\x92\xef\xbc\x97.0.0.1/", false},
        {"ideographic full stop",
         "http://test\xe3\x80\x82"
         "example/",
         false},
        {"fullwidth at-sign", "http://evil.example\xef\xbc\xa0test.example/", false},
        {"private use character", "http://test\xee\x80\x80.example/", false},
        {"unassigned character", "http://test\xcd\xb8.example/", false},
        {"host in another script", "http://b\xc3\xbc\x63her.example/", false},
        {"path in another script", "http://test.example/\xe4\xb8\xad/", false},
        {"port 0", "http://127.0.0.1:0/", false},
        {"port beyond 65535", "http://127.0.0.1:99999/", false},
        {"port beyond every integer", "http://127.0.0.1:18446744073709551617/", false},
        {"empty port", "http://127.0.0.1:/", false},
        {"port with a leading zero", "http://127.0.0.1:08797/", false},
        {"host of dots", "http://.../", false},
        {"host of a tilde", "http://~/", false},
        {"empty label", "http://test..example/", false},
        {"label of 64 characters", "http://" + std::string(64, 'a') + ".example/", false},
        {"host of 4,000 characters",
         "http://" + juce::String::repeatedString("abc.", 1000).toStdString() + "x/", false},
        {"numbers that are no IPv4 address", "http://1.2.3/", false},
        {"IPv4 address beyond 255", "http://256.1.1.1/", false},
        {"IPv6 address of colons", "http://[:::::::]/", false},
        {"IPv6 address of six numbers", "http://[1.2.3.4.5.6]/", false},
        {"IPv6 address not closed", "http://[::1/", false},
        {"IPv6 address with a zone", "http://[fe80::1%25eth0]/", false},
        {"query", "http://test.example:8797/?x=1", false},
        {"query without a path", "http://test.example:8797?x=1", false},
        {"fragment", "http://test.example:8797/#top", false},
        {"blank in the path", "http://test.example/a b/", false},
        {"broken percent sign", "http://test.example/a%2/", false},
        // What stays sound: names in their punycode form, addresses, ports and paths.
        {"punycode host", "http://xn--bcher-kva.example/", true},
        {"name and port", "https://a-b.example:65535/", true},
        {"IPv4 address and port", "http://127.0.0.1:8797/", true},
        {"IPv6 address", "http://[2001:db8::1]/", true},
        {"IPv4 in IPv6", "http://[::ffff:127.0.0.1]:1/", true},
        {"one label", "http://localhost/", true},
        {"label of 63 characters", "http://" + std::string(63, 'a') + ".example/", true},
        {"path of every kind of character", "http://test.example/a-b._~!$&'()*+,;=:@/%2F%c3%bc/", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        cleanHome();
        prompts.shown.clear();
        const auto address = juce::String::fromUTF8(c.address.data(), (int)c.address.size());
        ASSERT_TRUE(overrideFile().replaceWithText(address));

        auto& shared = makeInstance();

        if (c.used)
        {
            EXPECT_EQ(shared.getCatalogUrl().toString(true), address + "catalog.php");
            EXPECT_EQ(prompts.shown,
                      juce::StringArray("test site " + address + " in " + overrideFile().getFullPathName()));
            EXPECT_EQ(shared.getApplicationDataDirectory(), dataRoot().getChildFile("test"));
        }
        else
        {
            EXPECT_EQ(shared.getCatalogUrl().toString(true), defaultCatalogAddress());
            EXPECT_EQ(prompts.shown, juce::StringArray("invalid " + address));
            EXPECT_EQ(shared.getApplicationDataDirectory(), dataRoot());
        }
    }
}

TEST_F(SharedResTest, DataFolderIsMadeOrReportedUnusable)
{
    struct Case
    {
        const char* label;
        std::function<juce::File()> prepare; // returns the data folder it expects
        bool answerDelete;
        bool box;
        bool usable;
    };
    const Case cases[] = {
        {"missing: created", [] { return dataRoot(); }, true, false, true},
        {"a file in the way, replaced",
         []
         {
             dataRoot().getParentDirectory().createDirectory();
             dataRoot().replaceWithText("in the way");
             return dataRoot();
         },
         true, true, true},
        {"a file in the way, kept",
         []
         {
             dataRoot().getParentDirectory().createDirectory();
             dataRoot().replaceWithText("in the way");
             return dataRoot();
         },
         false, true, false},
        {"a parent that cannot hold folders",
         []
         {
             home().getChildFile("blocker").replaceWithText("a file, not a folder");
             TestEnvironment::setVariable("XDG_DATA_HOME",
                                          home().getChildFile("blocker/share").getFullPathName());
             return home().getChildFile("blocker/share/Quillora/Orvex-Player");
         },
         true, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        cleanHome();
        prompts.shown.clear();
        prompts.answerDelete = c.answerDelete;
        const auto folder = c.prepare();

        const auto& shared = makeInstance();

        EXPECT_EQ(shared.getApplicationDataDirectory(), folder);
        EXPECT_EQ(shared.isApplicationDataDirectoryUsable(), c.usable);
        EXPECT_EQ(folder.isDirectory(), c.usable);
        EXPECT_EQ(prompts.shown,
                  c.box ? juce::StringArray("replace " + folder.getFullPathName()) : juce::StringArray());

        if (c.box && !c.answerDelete)
        {
            EXPECT_EQ(folder.loadFileAsString(), "in the way");
        }
    }
}

TEST_F(SharedResTest, AParentThatTakesNoNewFolderMakesTheDataFolderUnusable)
{
    struct Case
    {
        const char* label;
        bool forTheSuperuser;                // whether the case can happen to root (CI runs as root)
        std::function<juce::File()> prepare; // returns the data folder it leads to
    };

    const Case cases[] = {
        {"a read-only parent", false,
         []
         {
             const auto parent = dataRoot().getParentDirectory();
             EXPECT_TRUE(parent.createDirectory());
             EXPECT_TRUE(parent.setReadOnly(true));
             return dataRoot();
         }},
        // Nobody, root included, makes a folder in the process file system.
        {"a parent nobody may write into", true,
         []
         {
             TestEnvironment::setVariable("XDG_DATA_HOME", "/proc/self");
             return juce::File("/proc/self/Quillora/Orvex-Player");
         }},
    };

    for (const auto& c : cases)
    {
        if (::geteuid() == 0 && !c.forTheSuperuser)
            continue;

        SCOPED_TRACE(c.label);
        cleanHome();
        prompts.shown.clear();
        const auto folder = c.prepare();

        const auto& shared = makeInstance();
        EXPECT_EQ(shared.getApplicationDataDirectory(), folder);
        EXPECT_FALSE(shared.isApplicationDataDirectoryUsable());
        EXPECT_FALSE(folder.exists());
        EXPECT_TRUE(prompts.shown.isEmpty());
    }
}
} // namespace
