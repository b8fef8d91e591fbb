// The catalog refresh thread over scripted server answers. A second of its
// waiting is made 5 ms long, and the tests count passes, not seconds.
#include "window/WindowFixture.h"

#include "ui/CatalogUpdateThread.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
class CatalogUpdateTest : public WindowFixture
{
protected:
    CatalogUpdateTest()
    {
        runCatalogFlow = true;
        CatalogUpdateThread::setSecondLengthMs(5);
    }
    ~CatalogUpdateTest() override { CatalogUpdateThread::setSecondLengthMs(1000); }

    CatalogUpdateThread& thread() { return *window->catalogUpdateThread; }

    // Runs the message loop until `count` more passes have ended.
    bool passes(int count)
    {
        const int target = thread().getNumPasses() + count;
        return waitFor([&] { return thread().getNumPasses() >= target; });
    }

    void changeFirstTitle(const juce::String& title)
    {
        site.server.post("_control/chapter", R"({"id": "astro-1-1-en", "title": ")" + title + "\"}");
    }

    juce::String firstTitle() { return engine->getChapterTitle("astro-1-1-en"); }

    // The catalog requests that met a stalled answer.
    int stalledRequests()
    {
        int count = 0;
        for (const auto& request : site.server.getRequests())
            count += request["route"].toString() == "catalog" && request["fault"].toString() == "stall";
        return count;
    }

    // Whether the first catalog request from the given one in the server's
    // record on carried "nocache".
    bool firstCatalogRequestHadNocache(int from)
    {
        const auto requests = site.server.getRequests();
        for (int i = from; i < requests.size(); ++i)
        {
            if (requests[i]["route"].toString() != "catalog")
                continue;
            if (auto* query = requests[i]["query"].getArray())
                for (const auto& pair : *query)
                    if (pair[0].toString() == "nocache")
                        return true;
            return false;
        }
        return false;
    }
};
} // namespace

TEST_F(CatalogUpdateTest, AnswersSetTheFlagsAndInstallCatalogs)
{
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(window->online.load());
    ASSERT_TRUE(thread().isThreadRunning());

    // A new catalog is installed and "cc" rebuilds the views.
    changeFirstTitle("Changed once");
    ASSERT_TRUE(passes(1));
    EXPECT_TRUE(waitFor([&] { return firstTitle() == "Changed once"; }));
    EXPECT_TRUE(window->online.load());

    // Maintenance: offline with the maintenance flag, the catalog kept; the
    // next request asks past the server's cache. (A pass that met the
    // maintenance while the window held the engine's lock is dropped, and the
    // one after it asks as before: only a request made once the window knows
    // of the maintenance counts.)
    site.server.addFault(R"({"route": "catalog", "kind": "maintenance"})");
    ASSERT_TRUE(waitFor([&] { return window->maintenance.load(); }));
    const int knownFrom = site.server.getRequests().size();
    EXPECT_FALSE(window->online.load());
    EXPECT_EQ(firstTitle(), "Changed once");
    changeFirstTitle("Changed twice");
    site.server.post("_control/faults/clear", "{}");
    ASSERT_TRUE(waitFor([&] { return window->online.load(); }));
    EXPECT_TRUE(firstCatalogRequestHadNocache(knownFrom));
    EXPECT_FALSE(window->maintenance.load());
    EXPECT_TRUE(waitFor([&] { return firstTitle() == "Changed twice"; }));

    // "Unchanged" sets the wait to the server's refresh time; nothing installed.
    // The server answers so until the wait is seen: a pass whose answer came
    // while the window was still rebuilding its views for the catalog above
    // (a busy machine) found the lock held and was dropped.
    site.server.addFault(
        R"({"route": "catalog", "kind": "cached", "refreshtime": 30, "match": {"nocache": null}})");
    changeFirstTitle("Not installed");
    ASSERT_TRUE(waitFor([&] { return thread().getInterval() == 30; }));
    EXPECT_NE(firstTitle(), "Not installed");

    // No response: offline, no maintenance, the catalog kept.
    site.server.post("_control/faults/clear", "{}");
    site.server.addFault(R"({"route": "catalog", "kind": "drop"})");
    ASSERT_TRUE(waitFor([&] { return !window->online.load(); }));
    EXPECT_FALSE(window->maintenance.load());
    EXPECT_GT(engine->getNumCourses(), 0);
}

TEST_F(CatalogUpdateTest, AnotherAccountsCatalogIsDropped)
{
    ASSERT_TRUE(openWindow());

    // The server answers Anna's request with Marco's catalog.
    std::unique_ptr<juce::InputStream> stream(
        juce::URL(site.server.getBaseAddress() + "catalog.php")
            .withParameter("auth", "1")
            .withParameter("username", "marco@example.com")
            .withParameter("password", juce::MD5(juce::String("pane").toUTF8()).toHexString())
            .withParameter("lang", "en")
            .withParameter("nocache", "1")
            .createInputStream(juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inAddress)));
    ASSERT_NE(stream, nullptr);
    auto body = juce::JSON::toString(stream->readEntireStreamAsString());
    site.server.addFault(R"({"route": "catalog", "kind": "body", "content_type": "text/xml", "body": )" +
                         body + "}");

    ASSERT_TRUE(passes(2));
    EXPECT_EQ(engine->getUserId(), "1001");
    EXPECT_TRUE(window->online.load());
    EXPECT_FALSE(window->maintenance.load());
}

TEST_F(CatalogUpdateTest, BusyLockSkipsThePassAndQuitEndsAStalledRequest)
{
    ASSERT_TRUE(openWindow());

    {
        // A reader (as a backup is) keeps the lock: passes end, nothing is installed.
        const juce::ScopedReadLock reading(engine->getLock());
        changeFirstTitle("After the backup");
        ASSERT_TRUE(passes(2));
        EXPECT_NE(firstTitle(), "After the backup");
        EXPECT_EQ(thread().getInterval(), 10);
    }

    EXPECT_TRUE(waitFor([&] { return firstTitle() == "After the backup"; }));

    // A request the server never answers does not hold the window's close:
    // the thread ends in time, and is not waited for past its patience.
    site.server.addFault(R"({"route": "catalog", "kind": "stall", "seconds": 120})");
    ASSERT_TRUE(waitFor([&] { return stalledRequests() > 0; })) << "no request met the stalled answer";
    closeWindow();
    EXPECT_EQ(log.getLineStartingWith("Thread catalog-update is late"), "");
}
