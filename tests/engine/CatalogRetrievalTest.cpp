/*
 * Drives catalog retrieval against a local test server, both online and from the local copy. The
 * tests check result codes, the request query, what reaches the log and which files end up on
 * disk. The fixture's online and local helpers clear the held catalog before each call into
 * _retrieveCatalog, so a failed call leaves it null. Most cases reset the server and add a JSON
 * fault that makes the catalog route answer in a chosen way: error codes, stalls, cut transfers or
 * redirects. The connection time-out read when the fixture is built is restored in TearDown.
 */
#include "engine/CatalogRetrieval.h"
#include "support/FileSizeLimit.h"
#include "support/RecordingLogger.h"
#include "support/ServerSite.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

using namespace CatalogRetrieval;

namespace
{
// Hex MD5 of a fixed test password; the cases send it as the password value and then check that it
// never appears in the log.
const juce::String annaDigest = juce::MD5(juce::String("stelle").toUTF8()).toHexString();

class CatalogRetrievalTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(site.server.isRunning()); }

    // A test may shorten the time-out; it is put back even when it fails.
    void TearDown() override { setConnectionTimeoutMs(previousConnectionTimeoutMs); }

    // Online retrieval passes no user id; the credentials and the nocache flag go into the query,
    // and refresh, when given, receives the refresh time from a cached answer.
    int online(int language, const juce::String& username, const juce::String& digest, bool nocache,
               int* refresh = nullptr)
    {
        catalog.reset();
        return _retrieveCatalog(true, language, {}, username, digest, nocache, refresh, catalog);
    }

    // Offline retrieval reads only the local copy named after userId and language, with no
    // credentials and no refresh.
    int local(int language, const juce::String& userId)
    {
        catalog.reset();
        return _retrieveCatalog(false, language, userId, {}, {}, false, nullptr, catalog);
    }

    juce::File dataFolder() const { return site.shared->getApplicationDataDirectory(); }

    // Rebuilds the last recorded request's query as name=value pairs joined with &, in the order
    // the server recorded them, so tests compare parameter order as well as values.
    juce::String lastQuery() const
    {
        const auto requests = site.server.getRequests();
        juce::StringArray pairs;
        const auto last = requests.getLast();
        if (!requests.isEmpty())
            if (auto* query = last["query"].getArray())
                for (auto& pair : *query)
                    pairs.add(pair[0].toString() + "=" + pair[1].toString());
        return pairs.joinIntoString("&");
    }

    ServerSite site;
    RecordingLogger log;
    std::unique_ptr<const Catalog> catalog;
    // Read when the fixture is built, before any test can change it, so TearDown can put it back.
    const int previousConnectionTimeoutMs = getConnectionTimeoutMs();
};

struct RequestCase
{
    juce::String username;
    int language;
    bool nocache;
    juce::String query;
    juce::String localCopy;
};

TEST_F(CatalogRetrievalTest, RequestsCarryTheirParametersInOrderAndTheLogHidesThePassword)
{
    // Language 0 asks for it and 1 for en; 2 falls back to lang=it in the query, yet its copy name
    // has no language suffix. Signed-in copies carry the user id 1001 from the server's answer.
    const RequestCase cases[] = {
        {"", 0, false, "auth=0&lang=it", "catit.xml"},
        {"", 1, true, "auth=0&lang=en&nocache=1", "caten.xml"},
        {"", 2, false, "auth=0&lang=it", "cat.xml"},
        {"anna@example.com", 0, false, "auth=1&username=anna@example.com&password=" + annaDigest + "&lang=it",
         "cat1001it.xml"},
        {"anna@example.com", 1, true,
         "auth=1&username=anna@example.com&password=" + annaDigest + "&lang=en&nocache=1", "cat1001en.xml"},
        {"anna@example.com", 2, true,
         "auth=1&username=anna@example.com&password=" + annaDigest + "&lang=it&nocache=1", "cat1001.xml"},
    };

    for (const auto& c : cases)
    {
        // Clears the server's recorded requests so lastQuery sees only this case's request.
        site.server.post("_control/requests/clear", "{}");
        const auto digest = c.username.isEmpty() ? juce::String() : annaDigest;
        EXPECT_EQ(online(c.language, c.username, digest, c.nocache), catalogRetrieved) << c.query;
        EXPECT_EQ(lastQuery(), c.query);
        EXPECT_TRUE(dataFolder().getChildFile(c.localCopy).existsAsFile()) << c.localCopy;

        const auto logged = log.getLineStartingWith("retrieving URL: ");
        EXPECT_FALSE(logged.contains(annaDigest)) << logged;
        if (c.username.isNotEmpty())
        {
            // The password parameter's name stays in the logged URL, but its value is dropped.
            EXPECT_TRUE(logged.contains("&password&lang=")) << logged;
        }
        EXPECT_TRUE(
            logged.startsWith("retrieving URL: " + site.server.getBaseAddress() + "catalog.php?auth="))
            << logged;
        // The log keeps growing across cases, so this checks every line written so far, not just
        // this case's.
        EXPECT_FALSE(log.getLines().joinIntoString("\n").contains(annaDigest));

        // The answer holds the user's name and address: only its size is logged.
        EXPECT_TRUE(log.getLineStartingWith("received: ").endsWith(" bytes"));
        EXPECT_FALSE(log.getLines().joinIntoString("\n").contains("<catalog"));
    }

    ASSERT_EQ(online(1, "anna@example.com", annaDigest, true), catalogRetrieved);
    ASSERT_NE(catalog, nullptr);
    // The id 1001 comes from the server's answer; the request carries only the user name.
    EXPECT_EQ(catalog->getUserId(), "1001");
    EXPECT_GT(catalog->getNumCourses(), 0);

    // The refresh signs in again with the catalog's own user name: it must be
    // accepted as it stands.
    const auto name = catalog->getUsername();
    EXPECT_EQ(online(1, name, annaDigest, false), catalogRetrieved) << name;
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->getUserId(), "1001");
}

struct AnswerCase
{
    const char* fault;
    bool nocache;
    int result;
    int refreshTime;
};

TEST_F(CatalogRetrievalTest, ServerAnswersGiveTheirResultCodes)
{
    // Error codes match case-sensitively, so LoginError falls into serverError like any unknown
    // code. Only a cached answer writes refresh, in seconds; every other case leaves it at -1.
    const AnswerCase cases[] = {
        {R"({"route":"catalog","kind":"error","code":"loginerror"})", false, wrongCredentials, -1},
        {R"({"route":"catalog","kind":"error","code":"userpwdmissing"})", false, credentialsMissing, -1},
        {R"({"route":"catalog","kind":"error","code":"unsupportedlanguage"})", false, unsupportedLanguage,
         -1},
        {R"({"route":"catalog","kind":"error","code":"dberror"})", false, serverDatabaseError, -1},
        {R"({"route":"catalog","kind":"error","code":"LoginError"})", false, serverError, -1},
        {R"({"route":"catalog","kind":"error","code":"somethingelse"})", false, serverError, -1},
        {R"({"route":"catalog","kind":"maintenance"})", false, serverMaintenance, -1},
        {R"({"route":"catalog","kind":"empty"})", false, noResponse, -1},
        {R"({"route":"catalog","kind":"drop"})", false, noResponse, -1},
        {R"({"route":"catalog","kind":"notxml"})", false, invalidCatalog, -1},
        {R"({"route":"catalog","kind":"root","root":"Catalog"})", false, invalidCatalog, -1},
        {R"({"route":"catalog","kind":"body","body":"<catalog><course title=\"no id\"/></catalog>"})", false,
         invalidCatalog, -1},
        {R"({"route":"catalog","kind":"cached","refreshtime":120})", false, catalogUnchanged, 120},
        {R"({"route":"catalog","kind":"cached","refreshtime":5})", false, catalogUnchanged, 5},
        // Held to a day: in milliseconds this one would overflow the wait.
        {R"({"route":"catalog","kind":"cached","refreshtime":2147484})", false, catalogUnchanged,
         24 * 60 * 60},
        {R"({"route":"catalog","kind":"cached","refreshtime":9223372036854775807})", false, catalogUnchanged,
         24 * 60 * 60},
        {R"({"route":"catalog","kind":"cached","refreshtime":-2147483648})", false, catalogUnchanged, 0},
        // A server that says "cached" even to a no-cache request: the catalog is
        // built all the same.
        {R"({"route":"catalog","kind":"cached","refreshtime":120,"also_nocache":true})", true,
         catalogRetrieved, -1},
        {R"({"route":"catalog","kind":"status","status":500})", false, invalidCatalog, -1},
        // The toolkit's parser would loop for ever on this answer.
        {R"({"route":"catalog","kind":"body","body":"<catalog><a><?a?>t</a></catalog>"})", false,
         invalidCatalog, -1},
        // A connection cut inside the answer must not build half a catalog.
        {R"({"route":"catalog","kind":"body","body":"<catalog baseurl=\"x\"><course id=\"a\" title=\"A\""})",
         false, invalidCatalog, -1},
    };

    for (const auto& c : cases)
    {
        // Drops the previous case's fault so each answer is tested on its own.
        site.server.reset();
        site.server.addFault(c.fault);
        int refresh = -1;
        EXPECT_EQ(online(1, "", "", c.nocache, &refresh), c.result) << c.fault;
        // A cached time of 2147484 s would be 2147484000 ms, past the int maximum of 2147483647,
        // so anything over a day comes back as 86400 and a negative time as 0.
        EXPECT_EQ(refresh, c.refreshTime) << c.fault;
        // A catalog is kept exactly when the result is catalogRetrieved.
        EXPECT_EQ(catalog != nullptr, c.result == catalogRetrieved) << c.fault;
    }

    // At least one of the malformed answers above must have logged its parse error.
    EXPECT_TRUE(log.getLineStartingWith("XML error:\n").isNotEmpty());

    // A connection that ends early: the transfer error may leave no text or
    // a cut-off one; either way no catalog.
    site.server.reset();
    // The server sends 300 bytes and then closes the connection early.
    site.server.addFault(R"({"route":"catalog","kind":"short","bytes":300,"truncate":true})");
    const auto cut = online(1, "", "", true);
    EXPECT_TRUE(cut == noResponse || cut == invalidCatalog) << cut;
    EXPECT_EQ(catalog, nullptr);
}

TEST_F(CatalogRetrievalTest, LocalCopyIsWrittenOnlyOnSuccessAndReadBack)
{
    const auto copy = dataFolder().getChildFile("cat1001en.xml");

    // Missing, then written by a good answer, then read back offline.
    EXPECT_EQ(local(1, "1001"), localCopyMissing);
    ASSERT_EQ(online(1, "anna@example.com", annaDigest, true), catalogRetrieved);
    const auto written = copy.loadFileAsString();
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ(local(1, "1001"), catalogRetrieved);
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->getUsername(), "anna@example.com");

    // Answers that build no catalog leave the copy byte for byte.
    for (auto* fault :
         {R"({"route":"catalog","kind":"body","body":"<catalog userid=\"1001\"><course/></catalog>"})",
          R"({"route":"catalog","kind":"notxml"})", R"({"route":"catalog","kind":"maintenance"})",
          R"({"route":"catalog","kind":"empty"})"})
    {
        site.server.reset();
        site.server.addFault(fault);
        // The first answer parses but its course has no id; the other three fail before any
        // catalog is built.
        EXPECT_NE(online(1, "anna@example.com", annaDigest, true), catalogRetrieved) << fault;
        EXPECT_EQ(copy.loadFileAsString(), written) << fault;
    }

    // A signed-in request whose answer has no user id is stored as the anonymous
    // copy.
    site.server.reset();
    site.server.addFault(
        R"({"route":"catalog","kind":"body","body":"<catalog userid=\"\" baseurl=\"x\"/>"})");
    // Language 0 with an empty userid attribute lands in catit.xml, the same name an anonymous
    // request uses.
    EXPECT_EQ(online(0, "anna@example.com", annaDigest, true), catalogRetrieved);
    EXPECT_TRUE(dataFolder().getChildFile("catit.xml").existsAsFile());

    // Broken local copies.
    dataFolder().getChildFile("cat7it.xml").replaceWithText("<catalog");
    // Text that does not parse gives localCopyUnreadable, while well-formed XML without a catalog
    // root gives invalidCatalog and no catalog.
    EXPECT_EQ(local(0, "7"), localCopyUnreadable);
    dataFolder().getChildFile("cat7it.xml").replaceWithText("<error code=\"loginerror\"/>");
    EXPECT_EQ(local(0, "7"), invalidCatalog);
    EXPECT_EQ(catalog, nullptr);

    // Copies that would hang or overrun the toolkit's parser at every start,
    // and one too large to be a catalog (sparse: nothing is written).
    dataFolder().getChildFile("cat7it.xml").replaceWithText("<catalog><a><?a?>t</a></catalog>");
    EXPECT_EQ(local(0, "7"), localCopyUnreadable);
    dataFolder().getChildFile("cat7it.xml").replaceWithText("<catalog>&#X");
    EXPECT_EQ(local(0, "7"), localCopyUnreadable);
    {
        juce::FileOutputStream huge(dataFolder().getChildFile("cat7it.xml"));
        // Truncating and then seeking to maxCatalogBytes makes the file maxCatalogBytes plus ten
        // bytes long once the text follows, without writing the bytes in between.
        ASSERT_TRUE(huge.openedOk() && huge.truncate().wasOk());
        ASSERT_TRUE(huge.setPosition((juce::int64)maxCatalogBytes) &&
                    huge.writeText("<catalog/>", false, false, nullptr));
    }
    EXPECT_EQ(local(0, "7"), localCopyUnreadable);
    dataFolder().getChildFile("cat7it.xml").deleteFile();

    // No temporary files are left beside the copies.
    for (auto& f : dataFolder().findChildFiles(juce::File::findFiles, false))
        EXPECT_TRUE(f.getFileName().startsWith("cat") || f.getFileName() == "preferences.xml")
            << f.getFileName();
}

TEST_F(CatalogRetrievalTest, ACopyCutShortByAFullDiskKeepsTheEarlierOne)
{
    const auto copy = dataFolder().getChildFile("cat1001en.xml");
    ASSERT_EQ(online(1, "anna@example.com", annaDigest, true), catalogRetrieved);
    const auto written = copy.loadFileAsString();
    // Over 200 bytes, so half of the copy still gives a real cut-off part way through the XML.
    ASSERT_GT(written.getNumBytesAsUTF8(), 200u);

    {
        // Room for half of the copy: the new one cannot be stored whole.
        const FileSizeLimit limit((rlim_t)written.getNumBytesAsUTF8() / 2);
        // A copy that cannot be written is not reported; the catalog still is.
        EXPECT_EQ(online(1, "anna@example.com", annaDigest, true), catalogRetrieved);
    }

    // The earlier copy is still whole and still loads offline after the failed write.
    EXPECT_EQ(copy.loadFileAsString(), written);
    EXPECT_EQ(local(1, "1001"), catalogRetrieved);
}

TEST_F(CatalogRetrievalTest, StalledOrMissingServerNeverBlocksForEver)
{
    // Two seconds keeps the 60-second stalls from holding up the test; TearDown puts the earlier
    // value back.
    setConnectionTimeoutMs(2000);

    // Whether the bytes before the stall are handed on depends on when the
    // transfer gives up; either way no catalog, and no endless wait.
    site.server.addFault(R"({"route":"catalog","kind":"stall","after_bytes":20,"seconds":60})");
    const auto stalled = online(0, "", "", true);
    EXPECT_TRUE(stalled == invalidCatalog || stalled == noResponse) << stalled;
    EXPECT_EQ(catalog, nullptr);
    site.server.reset();

    site.server.addFault(R"({"route":"catalog","kind":"stall","seconds":60})");
    // A stall before any byte always gives noResponse.
    EXPECT_EQ(online(0, "", "", true), noResponse);
    site.server.reset();

    // With the server stopped, the connection fails outright; after a restart the same request
    // succeeds, so nothing from the failure carries over.
    site.server.stop();
    EXPECT_EQ(online(0, "", "", true), noResponse);
    ASSERT_TRUE(site.restartServer());
    EXPECT_EQ(online(0, "", "", true), catalogRetrieved);
}

TEST_F(CatalogRetrievalTest, ARedirectTakesTheSignInToNoOtherSite)
{
    // "localhost" names this same server as another site.
    const auto otherSite = "http://localhost:" + juce::String(site.server.getPort()) + "/";
    // requests counts what the server saw: 1 means the redirect was not followed, 2 that it was. A
    // signed-in request is followed only within the base address; an anonymous one may go
    // elsewhere unless the new query asks for auth=1.
    const struct
    {
        const char* label;
        juce::String location;
        bool signedIn;
        int result;
        int requests;
    } cases[] = {
        {"the sign-in repeated to another site", otherSite + "catalog.php?{query}", true, noResponse, 1},
        {"the sign-in inside another parameter's value", otherSite + "login?return={return}", true,
         noResponse, 1},
        {"a signed-in request to another site without the sign-in", otherSite + "catalog.php?auth=0&lang=en",
         true, noResponse, 1},
        {"the sign-in repeated within the site", "{base}catalog.php?{query}", true, catalogRetrieved, 2},
        {"an anonymous request to another site", otherSite + "catalog.php?{query}", false, catalogRetrieved,
         2},
        {"an anonymous request to another site, its query ending in an empty piece",
         otherSite + "catalog.php?auth=0&lang=en&", false, catalogRetrieved, 2},
        {"an anonymous request to another site that asks for sign-in parameters",
         otherSite + "catalog.php?auth=1&username=x", false, noResponse, 1},
    };

    for (const auto& c : cases)
    {
        site.server.reset();
        site.server.addFault(R"({"route":"catalog","kind":"redirect","times":1,"location":")" + c.location +
                             R"("})");
        const auto result =
            c.signedIn ? online(1, "anna@example.com", annaDigest, true) : online(1, "", "", true);

        EXPECT_EQ(c.result, result) << c.label;
        EXPECT_EQ(c.requests, site.server.getRequests().size()) << c.label;
    }
}

TEST(CatalogRetrievalFile, LocalCopyNames)
{
    QuietStartupPrompts prompts;
    // Deleting the shared instance makes the folder come from a fresh one, and the last call
    // leaves none behind for later tests.
    SharedRes::deleteInstance();
    const auto folder = SharedRes::getInstance()->getApplicationDataDirectory();
    // With the first argument true, the id is left out of the name. Language 0 gives it and 1
    // gives en, while 5, like 2 above, gives no suffix.
    EXPECT_EQ(_getCatalogFile(true, "42", 0), folder.getChildFile("catit.xml"));
    EXPECT_EQ(_getCatalogFile(false, "42", 1), folder.getChildFile("cat42en.xml"));
    EXPECT_EQ(_getCatalogFile(false, "42", 5), folder.getChildFile("cat42.xml"));
    // Characters other than letters and digits are dropped from the id, so a/b:c becomes abc; for
    // ../x only the parent folder is checked.
    EXPECT_EQ(_getCatalogFile(false, "a/b:c", 0), folder.getChildFile("catabcit.xml"));
    EXPECT_EQ(_getCatalogFile(false, "../x", 0).getParentDirectory(), folder);
    SharedRes::deleteInstance();
}
} // namespace
