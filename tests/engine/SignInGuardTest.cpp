// What the web helper's extension sends for each request: the program's site
// gets the headers and the sign-in, every other site neither, judged hop by
// hop along a redirect chain, and no form of the user's sign-in leaves the
// site. test_web_helper.py follows real pages; these chains need https and
// default ports that no test server here has.
#include "siterule/SignInGuard.h"

#include <gtest/gtest.h>

namespace
{
const std::string signIn = "loginbutton=1&username=anna%40example.com&password=%24%24d41d8cd98f";
const std::vector<std::string> values{"anna@example.com", "d41d8cd98f"};
} // namespace

TEST(SignInGuard, EachRequestAndEachHopIsJudgedAgainstTheSiteAndTheHopBefore)
{
    struct Hop
    {
        const char* address;
        bool toSite;
    };
    struct Case
    {
        const char* label;
        const char* site;
        // A request that no redirect made, then the hops its answers led to.
        std::vector<Hop> chain;
    };
    const Case cases[] = {
        {"the site itself", "http://site.example/home", {{"http://site.example/page", true}}},
        {"https on the site's host", "http://site.example/home", {{"https://site.example/page", true}}},
        {"another site", "http://site.example/home", {{"http://other.example/page", false}}},
        {"a redirect away",
         "http://site.example/home",
         {{"http://site.example/home", true}, {"http://other.example/land", false}}},
        {"away and back: the hop back is bare",
         "http://site.example/home",
         {{"http://site.example/home", true},
          {"http://other.example/land", false},
          {"http://site.example/back", false}}},
        {"to https on the same host",
         "http://site.example/home",
         {{"http://site.example/home", true}, {"https://site.example/home", true}}},
        {"to https and back to http: that hop leaves the site, the next is judged from it",
         "http://site.example/home",
         {{"http://site.example/home", true},
          {"https://site.example/home", true},
          {"http://site.example/home", false},
          {"http://site.example/again", true}}},
        {"to https on another port",
         "http://site.example:8080/",
         {{"http://site.example:8080/", true}, {"https://site.example:8443/", false}}},
        {"an https site is not http", "https://site.example/home", {{"http://site.example/page", false}}},
        {"a page of a file", "file:///tmp/credits.html", {{"http://site.example/", false}}},
    };

    for (const auto& c : cases)
    {
        SignInGuard guard;
        guard.setSite(c.site, {{"X-Orvex-Customuseragent", "Orvex-Player v1 UID=7"}}, values);
        const char* previous = nullptr;
        std::string previousText;

        for (const auto& hop : c.chain)
        {
            const auto address = std::string(hop.address) + "?lang=en&" + signIn;
            const auto decision = guard.decide(address.c_str(), previous);
            EXPECT_EQ(hop.toSite, decision.toSite) << c.label << ": " << hop.address;
            EXPECT_TRUE(decision.send) << c.label << ": " << hop.address;
            EXPECT_EQ(hop.toSite ? address : std::string(hop.address) + "?lang=en", decision.address)
                << c.label << ": " << hop.address;
            previousText = decision.address;
            previous = previousText.c_str();
        }
    }
}

// Every process that renders pages must judge alike, also one started after
// others have seen requests: what a guard has decided before changes nothing.
TEST(SignInGuard, NoRequestChangesWhatIsTheSite)
{
    SignInGuard used, fresh;
    used.setSite("http://site.example/home", {}, values);
    fresh.setSite("http://site.example/home", {}, values);

    // A picture of the site moved to https, and a load there that failed.
    used.decide("http://site.example/cover.png", nullptr);
    used.decide("https://site.example/cover.png", "http://site.example/cover.png");
    used.decide("https://site.example/home", nullptr);

    for (const auto* address : {"http://site.example/course.php?id=1", "https://site.example/course.php",
                                "http://site.example:8080/", "http://other.example/"})
    {
        EXPECT_EQ(fresh.isSite(address), used.isSite(address)) << address;
        EXPECT_EQ(fresh.decide(address, nullptr).toSite, used.decide(address, nullptr).toSite) << address;
    }

    EXPECT_TRUE(used.isSite("http://site.example/course.php?id=1"));
}

TEST(SignInGuard, TheSignInValuesAreThoseOfTheLoadsAddress)
{
    const struct
    {
        const char* address;
        std::vector<std::string> values;
    } cases[] = {
        {"http://s.example/home?lang=en&loginbutton=1&username=anna%40example.com&password=%24%24d41d8",
         {"anna@example.com", "d41d8"}},
        {"http://s.example/catalog.php?auth=1&Username=bob%2Bx%40example.com&password=abc&lang=it",
         {"bob+x@example.com", "abc"}},
        {"http://s.example/home?username=&password=%24%24#username=x", {}},
        {"http://s.example/course.php?id=1", {}},
    };

    for (const auto& c : cases)
        EXPECT_EQ(c.values, SignInGuard::signInOf(c.address)) << c.address;
}

// A request that leaves the site keeps no piece that names or holds the
// sign-in, however often encoded; where the piece cannot be left out (the
// host, the path), the request is not sent.
TEST(SignInGuard, NoFormOfTheSignInLeavesTheSite)
{
    const struct
    {
        const char* address;
        const char* bare; // empty: not sent at all
    } cases[] = {
        {"http://o.example/land?lang=en&loginbutton=1&username=a&password=%24%24x&needupdate=3,4",
         "http://o.example/land?lang=en&needupdate=3,4"},
        {"http://o.example/land?username=a&password=x#part", "http://o.example/land#part"},
        {"http://o.example/land?pass%77ord=x&PassWord=y&Username=z&usernames=kept",
         "http://o.example/land?usernames=kept"},
        {"http://o.example/land?a=1&&b=2", "http://o.example/land?a=1&b=2"},
        {"http://o.example/land", "http://o.example/land"},
        // Inside another parameter's value, once or more encoded, any case.
        {"http://o.example/login?next=http%3A%2F%2Fs.example%2Fhome%3Fusername%3Danna%2540example.com"
         "%26password%3D%2524%2524d41d8cd98f&lang=en",
         "http://o.example/login?lang=en"},
        {"http://o.example/login?return=%252Fcatalog.php%253Fusername%253Danna%252540example.com&x=1",
         "http://o.example/login?x=1"},
        {"http://o.example/login?who=ANNA%40EXAMPLE.COM&key=D41D8CD98F&x=1", "http://o.example/login?x=1"},
        {"http://o.example/land#anna@example.com", "http://o.example/land"},
        {"http://o.example/land#a=1&k=%64%34%31%64%38cd98f", "http://o.example/land#a=1"},
        // Where the request itself would carry it.
        {"http://o.example/u/anna%40example.com/page", ""},
        {"http://o.example/d41d8cd98f.png?x=1", ""},
        {"http://anna%40example.com@o.example/", ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ(c.bare, SignInGuard::withoutSignIn(c.address, values)) << c.address;

    SignInGuard guard;
    guard.setSite("http://s.example/home?" + signIn, {}, values);

    // Not sent: the sign-in in the path, and any user name or password off
    // the site, which would go along as credentials. On the site they stay.
    const struct
    {
        const char* address;
        bool send;
    } requests[] = {
        {"http://o.example/u/anna%40example.com/page", false},
        {"http://anna%40example.com@o.example/auth", false},
        {"http://u:d41d8cd98f@o.example/auth", false},
        {"http://bob:secret@o.example/auth", false},
        {"http://o.example/a@b", true},
        {"http://s.example/x?next=http://o.example/", true},
        {"http://bob@s.example/auth", true},
    };

    for (const auto& r : requests)
        EXPECT_EQ(r.send, guard.decide(r.address, "http://s.example/home").send) << r.address;
}

// Judging costs the address's length: escapes are decoded a few rounds deep,
// and what is still escaped then is taken to hold the sign-in when there is
// one to keep. Without a sign-in nothing is dropped but sign-in parameters.
TEST(SignInGuard, EscapesNestedBeyondTheRoundsCountAsTheSignIn)
{
    // "%41" ("A") escaped again eight times, and three times.
    const std::string deep = "%252525252525252541", shallow = "%25252541";
    const struct
    {
        std::string address;
        std::vector<std::string> signIn;
        const char* bare;
        bool carries;
    } cases[] = {
        {"http://o.example/x?next=" + deep + "&lang=en", values, "http://o.example/x?lang=en", true},
        {"http://o.example/x?next=" + shallow + "&lang=en", values,
         "http://o.example/x?next=%25252541&lang=en", false},
        {"http://o.example/" + deep + "/page", values, "", true},
        {"http://o.example/x#" + deep, values, "http://o.example/x", true},
        {"http://o.example/x?next=" + deep + "&lang=en",
         {},
         "http://o.example/x?next=%252525252525252541&lang=en",
         false},
        {"http://o.example/x?a=1&", {}, "http://o.example/x?a=1", false},
        {"http://o.example/x?a=1&UserName=", {}, "http://o.example/x?a=1", true},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ(c.bare, SignInGuard::withoutSignIn(c.address, c.signIn)) << c.address;
        EXPECT_EQ(c.carries, SignInGuard::carriesSignIn(c.address, c.signIn)) << c.address;
    }
}
