// Which redirects the web helper lets keep the program's headers and sign-in
// parameters: the site of the program's load, or its move from http to https
// on the same host. Addresses with default ports that no test server here can
// listen on are decided here; test_web_helper.py follows real redirects.
#include "siterule/WebOrigin.h"

#include <gtest/gtest.h>

TEST(WebOrigin, RedirectKeepsTheSignInOnlyOnTheSiteAndItsMoveToHttps)
{
    struct Case
    {
        const char* label;
        const char* site;
        const char* target;
        bool keeps;
    };
    const Case cases[] = {
        {"the same site", "http://site.example/home?x=1", "http://site.example/other", true},
        {"the same site, names in capitals", "HTTP://Site.Example/", "http://site.example/", true},
        {"the same site, default port written out", "https://site.example/", "https://site.example:443/",
         true},
        // The site moves to https on the same host.
        {"to https, both default ports", "http://site.example/", "https://site.example/", true},
        {"to https, http's default port written out", "http://site.example:80/", "https://site.example/",
         true},
        {"to https, https's default port written out", "http://site.example/", "https://site.example:443/",
         true},
        {"to https on the same port", "http://site.example:8080/", "https://site.example:8080/", true},
        {"to https on the same address and port", "http://127.0.0.1:8765/", "https://127.0.0.1:8765/", true},
        {"to https on the same bracketed address", "http://[::1]:8765/", "https://[::1]:8765/", true},
        {"to https on the port http used by default", "http://site.example/", "https://site.example:80/",
         true},
        // Anything else leaves the site.
        {"to https on another port", "http://site.example:8080/", "https://site.example:8443/", false},
        {"to https's default port from another", "http://site.example:8080/", "https://site.example/", false},
        {"to https on another port from the default", "http://site.example/", "https://site.example:8443/",
         false},
        {"back to http", "https://site.example/", "http://site.example/", false},
        {"back to http on the same port", "https://site.example:8443/", "http://site.example:8443/", false},
        {"another host", "http://site.example/", "http://other.example/", false},
        {"another host over https", "http://site.example/", "https://other.example/", false},
        {"a host that only starts like the site's", "http://site.example/",
         "https://site.example.other.example/", false},
        {"a sub-domain", "http://site.example/", "https://www.site.example/", false},
        {"another port", "http://site.example/", "http://site.example:8080/", false},
        {"another scheme on the same host", "http://site.example/", "ftp://site.example/", false},
        {"a site without a host", "file:///home/anna/page.html", "file:///home/anna/other.html", false},
        {"no address", "about:blank", "https://site.example/", false},
        {"to no address", "http://site.example/", "not an address", false},
    };

    for (const auto& c : cases)
        EXPECT_EQ(c.keeps, WebOrigin::of(c.site).keepsSignInOnRedirectTo(WebOrigin::of(c.target))) << c.label;
}
