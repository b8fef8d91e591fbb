// What the web helper's extension sends for each request: the program's site
// gets the headers and the sign-in, every other site neither, judged hop by
// hop along a redirect chain. test_web_helper.py follows real pages; these
// chains need https and default ports that no test server here has.
#include "webhelper/SignInGuard.h"

#include <gtest/gtest.h>

namespace
{
// The sign-in query appended to every hop: the test expects it to survive whole only on hops
// judged to go to the site, and to be stripped from every other hop.
const std::string signIn = "loginbutton=1&username=anna%40example.com&password=%24%24d41d8";
} // namespace

TEST(SignInGuard, EachRequestAndEachHopIsJudgedAgainstTheSiteAndTheHopBefore)
{
    // One request in a chain: its address and whether the guard must judge it as going to the
    // site.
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
    // Each case traces a rule: once a chain has left the site, later hops stay bare even back on
    // the site's host; a move to https on the same host keeps the sign-in, and a return to http
    // then does not; https on another port is another site; a file page as the site makes no web
    // host the site.
    const Case cases[] = {
        {"the site itself", "http://site.example/home", {{"http://site.example/page", true}}},
        {"another site", "http://site.example/home", {{"http://other.example/page", false}}},
        {"a redirect away",
         "http://site.example/home",
         {{"http://site.example/home", true}, {"http://other.example/land", false}}},
        {"away and back: the chain stays bare",
         "http://site.example/home",
         {{"http://site.example/home", true},
          {"http://other.example/land", false},
          {"http://site.example/back", false}}},
        {"to https on the same host",
         "http://site.example/home",
         {{"http://site.example/home", true}, {"https://site.example/home", true}}},
        {"to https and back to http",
         "http://site.example/home",
         {{"http://site.example/home", true},
          {"https://site.example/home", true},
          {"http://site.example/home", false},
          {"http://site.example/again", false}}},
        {"to https on another port",
         "http://site.example:8080/",
         {{"http://site.example:8080/", true}, {"https://site.example:8443/", false}}},
        {"a page of a file", "file:///tmp/credits.html", {{"http://site.example/", false}}},
    };

    for (const auto& c : cases)
    {
        // A fresh guard for each case, because a move to https changes the site for the guard's
        // later requests and would leak into the next case.
        SignInGuard guard;
        guard.setSite(c.site, {{"X-Orvex-Customuseragent", "Orvex-Player v1 UID=7"}});
        // A null previous address marks a request that no redirect made, as for the first hop of
        // each chain.
        const char* previous = nullptr;
        std::string previousText;

        for (const auto& hop : c.chain)
        {
            const auto address = std::string(hop.address) + "?lang=en&" + signIn;
            const auto decision = guard.decide(address.c_str(), previous);
            EXPECT_EQ(hop.toSite, decision.toSite) << c.label << ": " << hop.address;
            EXPECT_EQ(hop.toSite ? address : std::string(hop.address) + "?lang=en", decision.address)
                << c.label << ": " << hop.address;
            // The next hop is judged against the address the guard let through, not the one asked
            // for; previousText owns that text so the pointer stays valid until the next decide.
            previousText = decision.address;
            previous = previousText.c_str();
        }
    }
}

TEST(SignInGuard, AMoveToHttpsMovesTheSiteForLaterRequests)
{
    SignInGuard guard;
    guard.setSite("http://site.example/home", {});
    // A request no redirect made, then its redirect to https on the same host: together they move
    // the site to https.
    guard.decide("http://site.example/home", nullptr);
    guard.decide("https://site.example/home", "http://site.example/home");

    // After the move, even a fresh request to plain http on the host is judged off the site.
    EXPECT_TRUE(guard.isSite("https://site.example/course"));
    EXPECT_FALSE(guard.isSite("http://site.example/course"));
    EXPECT_FALSE(guard.decide("http://site.example/course", nullptr).toSite);

    // The program's next load sets the site anew.
    guard.setSite("http://site.example/home", {});
    // setSite replaces the site that the https move set.
    EXPECT_TRUE(guard.isSite("http://site.example/course"));
}

TEST(SignInGuard, OnlyTheSignInParametersLeaveTheAddress)
{
    // The cases expect these: names in other letter cases also go; a longer name such as usernames
    // stays; a bare name with no value goes; empty pieces between "&" collapse; a query left empty
    // loses its "?"; a fragment is kept, and a "?" inside it is not a query.
    const struct
    {
        const char* address;
        const char* bare;
    } cases[] = {
        {"http://o.example/land?lang=en&loginbutton=1&username=a&password=%24%24x&needupdate=3,4",
         "http://o.example/land?lang=en&needupdate=3,4"},
        {"http://o.example/land?username=a&password=x#part", "http://o.example/land#part"},
        {"http://o.example/land?pass%77ord=x&PassWord=y&Username=z&usernames=kept",
         "http://o.example/land?usernames=kept"},
        {"http://o.example/land?password", "http://o.example/land"},
        {"http://o.example/land?a=1&&b=2", "http://o.example/land?a=1&b=2"},
        {"http://o.example/land", "http://o.example/land"},
        {"http://o.example/land#?password=x", "http://o.example/land#?password=x"},
    };

    for (const auto& c : cases)
        EXPECT_EQ(c.bare, SignInGuard::withoutSignIn(c.address)) << c.address;
}
