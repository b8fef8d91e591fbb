"""The web helper driven through its channel, without the program: links followed within the site of the last
load carry its headers, links to other sites do not; redirects keep the headers and the sign-in only within the
site or on its move to https on the same host and port; no other way a page has of sending a request (a reload,
a script, a frame, a form) takes them to another site; a link in a frame navigates that frame; the helper ends
with the program that started it, when its channel closes and when that program dies without a word (killed),
WebKit's own processes included. Needs a display.

Usage: test_web_helper.py PATH-TO-orvex-web-helper
"""

import base64
import html
import http.server
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

HELPER = None


def gone(pid):
    """True when pid no longer runs (a zombie that nobody reaped counts as gone)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    if int(stat.read().rsplit(")", 1)[1].split()[1]) == pid:
                        found.append(int(entry))
            except (FileNotFoundError, ProcessLookupError):
                pass
    return found


def wait_until(condition, seconds=60):
    # Returns as soon as the condition holds: the long bound is for a helper
    # of a sanitizer build on a busy machine, which takes many seconds.
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


PAGE_MESSAGES = ("started", "committed", "finished", "failed")


def read_line(sock, seconds=60, starts_too=False, numbered=False):
    """The helper's next line, passing over the starts and commits of loads unless starts_too is given. The
    number of the load that a message about a page ends with is left out unless numbered is given."""
    sock.settimeout(seconds)
    while True:
        data = b""
        while not data.endswith(b"\n"):
            chunk = sock.recv(1)
            if not chunk:
                break
            data += chunk
        if starts_too or not data.startswith((b"started ", b"committed ")):
            line = data.decode()
            fields = line.rstrip("\n").split(" ")
            if not numbered and fields[0] in PAGE_MESSAGES and len(fields) > 2 and fields[-1].isdigit():
                line = " ".join(fields[:-1]) + "\n"
            return line


def said_until(channel, start, seconds=60):
    """The helper's lines, numbered, up to the first that starts with start (or for which start, a function, is
    true); fails with those seen when none does in time."""
    ends = start if callable(start) else lambda line: line.startswith(start)
    said = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            said.append(read_line(channel, seconds=max(0.1, deadline - time.monotonic()), starts_too=True,
                                  numbered=True))
        except socket.timeout:
            break
        if ends(said[-1]):
            return said
    raise AssertionError("the awaited line did not come in %d s; the helper said %s" % (seconds, said))


def channel_as_fd3(end):
    def prepare():
        os.dup2(end.fileno(), 3)
    return prepare


# A page that follows one of its links by itself (?go=same or ?go=other), as a click would, or tries to open
# a window of its own (?go=popup).
START_PAGE = """<!DOCTYPE html><html><body>
<a id="same" href="/same">same site</a> <a id="other" href="%s/other">other site</a>
<script>
var go = new URLSearchParams(location.search).get("go");
if (go == "popup") window.open("/popup"); else document.getElementById(go).click();
</script>
</body></html>"""


# A page whose link leads to an address of its own site that redirects elsewhere, followed as a click would.
LINK_PAGE = """<!DOCTYPE html><html><body>
<a id="link" href="%s">a page of this site</a>
<script>document.getElementById("link").click();</script>
</body></html>"""


# A page that reloads itself as soon as it is shown, by a meta refresh or by a script.
RELOAD_PAGES = {
    "meta": '<!DOCTYPE html><html><head><meta http-equiv="refresh" content="0"></head><body>page</body></html>',
    "script": "<!DOCTYPE html><html><body><script>location.reload();</script></body></html>",
}


# A page that sends its own address's query to another site in every way a page has: a picture, a fetch, a
# frame, and a form that it submits.
SEND_PAGE = """<!DOCTYPE html><html><body>
<iframe src="%(other)s/frame%(query)s"></iframe>
<form id="form" action="%(other)s/form" method="get">
<input name="lang" value="en"><input name="username" value="anna"><input name="password" value="$$digest">
</form>
<script>
new Image().src = "%(other)s/picture" + location.search;
fetch("%(other)s/fetched" + location.search, {mode: "no-cors"});
setTimeout(function () { document.getElementById("form").submit(); }, 500);
</script>
</body></html>"""


# A page with a picture whose address redirects to https on this same host and port, where nothing answers;
# when the picture has failed, the page follows a link of its own site, as a click would.
PICTURED_PAGE = """<!DOCTYPE html><html><body>
<a id="same" href="/same">same site</a>
<img src="/away?to=%s" onerror="document.getElementById('same').click()"
     onload="document.getElementById('same').click()">
</body></html>"""


# A page whose link, followed as a click would, has a ping.
PINGED_PAGE = """<!DOCTYPE html><html><body>
<a id="same" href="/same" ping="%s">same site</a>
<script>document.getElementById("same").click();</script>
</body></html>"""


# A page of another site that sends its own whole address home, as a page may read it, in a form that no
# filter of requests can read (base64).
REPORTING_PAGE = """<!DOCTYPE html><html><body>
<script>new Image().src = "/report?href=" + encodeURIComponent(btoa(location.href));</script>
</body></html>"""


def reported(server):
    """The addresses that the reporting pages of server sent home."""
    return [base64.b64decode(urllib.parse.parse_qs(query)["href"][0]).decode()
            for path, query in list(server.queries) if path == "/report"]


# A page that goes to an address by a meta refresh.
REFRESH_PAGE = '<!DOCTYPE html><html><head><meta http-equiv="refresh" content="0; url=%s"></head></html>'


# A page that shares itself: a link to another site with the page's own address in the fragment, followed as a
# click would.
SHARE_PAGE = """<!DOCTYPE html><html><body><a id="share">share</a>
<script>
var link = document.getElementById("share");
link.href = "%s/page#url=" + encodeURIComponent(location.href);
link.click();
</script></body></html>"""


EMAIL, DIGEST = "anna@example.com", "5d41402abc4b2a76b9719d911017c592"
SIGN_IN = "loginbutton=1&username=anna%40example.com&password=%24%24" + DIGEST


def holds_sign_in(text):
    """True when text holds the e-mail or the digest, as it stands or percent-decoded once or more."""
    while True:
        if EMAIL in text.lower() or DIGEST in text.lower():
            return True
        decoded = urllib.parse.unquote(text)
        if decoded == text:
            return False
        text = decoded


class Site(http.server.ThreadingHTTPServer):
    """A local web site that records the path, query and headers of every request. /away?to=ADDRESS redirects
    to ADDRESS, with this request's own query added when `keep` is given; /link?to=ADDRESS is a page that follows
    a link to ADDRESS; /reload?how=HOW&to=ADDRESS is a page that reloads itself, and its reload is redirected to
    ADDRESS with the same query; /framed?frame=ADDRESS is a page that shows ADDRESS in a frame; /send is
    SEND_PAGE; /pictured is PICTURED_PAGE (?coop=1: with a Cross-Origin-Opener-Policy, after which WebKit
    renders the next page in a process of its own); /pinged?ping=ADDRESS is PINGED_PAGE. /away?wrap=N adds the
    whole address asked for as the value of "next", percent-encoded N times, as a login page's return address."""

    def __init__(self):
        self.requests = []
        self.queries = []
        self.other = ""
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                address = urllib.parse.urlsplit(self.path)
                query = urllib.parse.parse_qs(address.query)
                site.requests.append((address.path, dict(self.headers.items())))
                site.queries.append((address.path, address.query))
                reloaded = address.path == "/reload" and ("/reload", address.query) in site.queries[:-1]
                if address.path == "/away" or reloaded:
                    target = query["to"][0]
                    if "keep" in query or reloaded:
                        target += "?" + address.query
                    if "wrap" in query:
                        wrapped = "http://%s%s" % (self.headers["Host"], self.path)
                        for _ in range(int(query["wrap"][0])):
                            wrapped = urllib.parse.quote(wrapped, safe="")
                        target += "?next=" + wrapped
                    self.send_response(302)
                    self.send_header("Location", target)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                if address.path == "/link":
                    body = (LINK_PAGE % html.escape(query["to"][0])).encode()
                elif address.path == "/start":
                    body = (START_PAGE % site.other).encode()
                elif address.path == "/reload":
                    body = RELOAD_PAGES[query["how"][0]].encode()
                elif address.path == "/framed":
                    body = ('<!DOCTYPE html><html><body><iframe src="%s"></iframe></body></html>'
                            % html.escape(query["frame"][0])).encode()
                elif address.path == "/send":
                    query_text = "?" + address.query if address.query else ""
                    body = (SEND_PAGE % {"other": site.other, "query": html.escape(query_text)}).encode()
                elif address.path == "/pictured":
                    body = (PICTURED_PAGE % html.escape(
                        urllib.parse.quote("https://%s/cover.png" % self.headers["Host"]))).encode()
                elif address.path == "/pinged":
                    body = (PINGED_PAGE % html.escape(query["ping"][0])).encode()
                elif address.path == "/page":
                    body = REPORTING_PAGE.encode()
                elif address.path == "/refresh":
                    body = (REFRESH_PAGE % html.escape(query["to"][0])).encode()
                elif address.path == "/share":
                    body = (SHARE_PAGE % site.other).encode()
                elif address.path == "/imaged":
                    body = ('<!DOCTYPE html><html><body><img src="%s"></body></html>'
                            % html.escape(query["src"][0])).encode()
                elif address.path == "/auth" and "Authorization" not in self.headers:
                    self.send_response(401)
                    self.send_header("WWW-Authenticate", 'Basic realm="other"')
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                else:
                    body = b"<p>page</p>"
                self.send_response(200)
                if "coop" in query:
                    self.send_header("Cross-Origin-Opener-Policy", "same-origin")
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                address = urllib.parse.urlsplit(self.path)
                site.requests.append((address.path, dict(self.headers.items())))
                site.queries.append((address.path, address.query))
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    @property
    def base(self):
        return "http://127.0.0.1:%d" % self.server_address[1]


def forget(*servers):
    for server in servers:
        server.requests.clear()
        server.queries.clear()


class WebHelper(unittest.TestCase):
    def sites(self):
        """The program's site and another one, both stopped when the test ends."""
        servers = Site(), Site()
        for server in servers:
            self.addCleanup(server.server_close)
            self.addCleanup(server.shutdown)
        return servers

    def load_as_program(self, channel, address):
        """Loads address as the program loads its pages: with its identifying header."""
        channel.sendall(("load %s X-Orvex-Customuseragent Orvex-Player%%20v1.36%%20UID=7\n"
                         % address.replace("%", "%25")).encode())

    def start(self, command):
        ours, theirs = socket.socketpair()
        process = subprocess.Popen(command, preexec_fn=channel_as_fd3(theirs), pass_fds=(3, theirs.fileno()),
                                   stdout=subprocess.PIPE)
        theirs.close()
        self.addCleanup(ours.close)
        self.addCleanup(process.stdout.close)
        self.addCleanup(process.wait)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        self.assertTrue(read_line(ours).startswith("ready "))
        return process, ours

    def load_blank(self, channel):
        channel.sendall(b"load about:blank\n")
        self.assertEqual("finished about:blank\n", read_line(channel))

    def test_links_within_the_site_carry_the_headers_of_the_last_load(self):
        site, other = self.sites()
        site.other = other.base
        helper, channel = self.start([HELPER, "--channel", "3"])

        for go, server, path in (("same", site, "/same"), ("other", other, "/other")):
            self.load_as_program(channel, "%s/start?go=%s" % (site.base, go))
            # The start page follows its link while it loads; whether it finishes first does not matter.
            target = "finished %s%s\n" % (server.base, path)
            self.assertTrue(wait_until(lambda: read_line(channel) == target), go)

            start = [headers for p, headers in site.requests if p == "/start"][-1]
            self.assertEqual("Orvex-Player v1.36 UID=7", start.get("X-Orvex-Customuseragent"))
            followed = [headers for p, headers in server.requests if p == path]
            self.assertEqual(1, len(followed))
            expected = "Orvex-Player v1.36 UID=7" if server is site else None
            self.assertEqual(expected, followed[0].get("X-Orvex-Customuseragent"), go)

    def test_a_redirect_to_another_site_carries_neither_the_headers_nor_the_sign_in(self):
        site, other = self.sites()
        helper, channel = self.start([HELPER, "--channel", "3"])
        sign_in = SIGN_IN
        quote = urllib.parse.quote

        cases = (
            # (what the program loads, the page that ends the chain, its server)
            ("a page of the site that redirects away",
             "%s/away?lang=en&%s&to=%s" % (site.base, sign_in, quote(other.base + "/landed")), other),
            ("a redirect away that repeats the address's query",
             "%s/away?lang=en&%s&keep=1&to=%s" % (site.base, sign_in, quote(other.base + "/landed")), other),
            ("a link within the site whose target redirects away",
             "%s/link?%s&to=%s" % (site.base, sign_in, quote("/away?to=" + quote(other.base + "/landed"))),
             other),
            ("a redirect within the site",
             "%s/away?lang=en&%s&to=%s" % (site.base, sign_in, quote(site.base + "/landed")), site),
        )
        for name, address, server in cases:
            forget(site, other)
            self.load_as_program(channel, address)
            said = []
            self.assertTrue(wait_until(lambda: said.append(read_line(channel)) or
                                       said[-1].startswith("finished %s/landed" % server.base)), name)
            # The chain is one page to the program: no load of it failed.
            self.assertEqual([], [line for line in said if line.startswith("failed")], name)

            landed = [(headers, query) for (path, headers), (_, query) in zip(server.requests, server.queries)
                      if path == "/landed"]
            self.assertEqual(1, len(landed), name)
            headers, query = landed[0]
            if server is site:
                self.assertEqual("Orvex-Player v1.36 UID=7", headers.get("X-Orvex-Customuseragent"), name)
                continue
            self.assertNotIn("X-Orvex-Customuseragent", headers, name)
            parameters = urllib.parse.parse_qs(query)
            for secret in ("loginbutton", "username", "password"):
                self.assertNotIn(secret, parameters, name)
            self.assertNotIn(DIGEST, headers.get("Referer", ""), name)
            if "keep=1" in address:
                self.assertEqual(["en"], parameters.get("lang"), "other parameters stay: " + name)

    def test_a_redirect_to_https_on_the_same_host_and_port_keeps_the_sign_in(self):
        # Nothing here answers https, so the redirect's load fails either way; the address that failed tells
        # whether the chain went on as one load with the sign-in, or the helper loaded the address anew without
        # it. WebOriginTest decides the addresses with default ports, which no test server can listen on.
        site, other = self.sites()
        sign_in = SIGN_IN

        for name, server, keeps in (("the same host and port", site, True), ("another port", other, False)):
            # A helper of its own: WebKit's error page for the case before could still replace this load.
            helper, channel = self.start([HELPER, "--channel", "3"])
            target = "https://127.0.0.1:%d/landed" % server.server_address[1]
            address = "%s/away?lang=en&%s&keep=1&to=%s" % (site.base, sign_in, urllib.parse.quote(target))
            self.load_as_program(channel, address)
            said = []
            self.assertTrue(wait_until(lambda: said.append(read_line(channel, starts_too=True)) or
                                       said[-1].startswith("failed ")), name)

            failed = urllib.parse.unquote(said[-1].split(" ")[1])
            self.assertTrue(failed.startswith(target + "?"), name + ": " + failed)
            parameters = urllib.parse.parse_qs(urllib.parse.urlsplit(failed).query)
            self.assertEqual(["en"], parameters.get("lang"), name)
            for secret in ("loginbutton", "username", "password"):
                self.assertEqual(keeps, secret in parameters, name + ": " + secret)
            # Whether it keeps them or not, the chain goes on as one load.
            loaded_anew = [line for line in said if line.startswith("started " + target)]
            self.assertEqual([], loaded_anew, name)

    def test_no_way_a_page_sends_a_request_takes_the_sign_in_to_another_site(self):
        site, other = self.sites()
        site.other = other.base
        helper, channel = self.start([HELPER, "--channel", "3"])
        sign_in = SIGN_IN
        quote = urllib.parse.quote

        cases = (
            # (what the program loads, the paths that reach the other site)
            ("a page that reloads itself by a meta refresh, its reload redirected away",
             "%s/reload?how=meta&lang=en&%s&to=%s" % (site.base, sign_in, quote(other.base + "/landed")),
             ["/landed"]),
            ("a page that reloads itself by a script, its reload redirected away",
             "%s/reload?how=script&lang=en&%s&to=%s" % (site.base, sign_in, quote(other.base + "/landed")),
             ["/landed"]),
            ("a page that sends its address to another site",
             "%s/send?lang=en&%s" % (site.base, sign_in), ["/frame", "/picture", "/fetched", "/form"]),
        )
        for name, address, paths in cases:
            forget(site, other)
            self.load_as_program(channel, address)
            self.assertTrue(wait_until(lambda: all(any(p == path for p, _ in other.requests) for path in paths)),
                            "%s: the other site saw only %s" % (name, [p for p, _ in other.requests]))

            for (path, headers), (_, query) in zip(list(other.requests), list(other.queries)):
                self.assertNotIn("X-Orvex-Customuseragent", headers, name + ": " + path)
                self.assertNotIn(DIGEST, headers.get("Referer", ""), name + ": " + path)
                parameters = urllib.parse.parse_qs(query)
                for secret in ("loginbutton", "username", "password"):
                    self.assertNotIn(secret, parameters, name + ": " + path)
                self.assertEqual(["en"], parameters.get("lang"), "other parameters stay: %s: %s" % (name, path))
            # The program's own site still gets them.
            first = site.requests[0][1]
            self.assertEqual("Orvex-Player v1.36 UID=7", first.get("X-Orvex-Customuseragent"), name)

    def test_a_link_in_a_frame_navigates_the_frame_with_the_headers_of_its_site(self):
        site, other = self.sites()
        helper, channel = self.start([HELPER, "--channel", "3"])

        for name, frame, server in (("a frame of the site", site.base + "/link?to=/same", site),
                                    ("a frame of another site", other.base + "/link?to=/same", other)):
            page = "%s/framed?frame=%s" % (site.base, urllib.parse.quote(frame))
            self.load_as_program(channel, page)
            said = []
            self.assertTrue(wait_until(lambda: any(p == "/same" for p, _ in server.requests)), name)
            # Whatever the helper reports meanwhile is about the page itself, never the frame's link.
            channel.sendall(b"load about:blank\n")
            self.assertTrue(wait_until(lambda: said.append(read_line(channel, starts_too=True)) or
                                       said[-1] == "finished about:blank\n"), name)
            self.assertEqual([], [line for line in said if server.base + "/same" in line], name)

            followed = [headers for p, headers in server.requests if p == "/same"]
            expected = "Orvex-Player v1.36 UID=7" if server is site else None
            self.assertEqual(expected, followed[0].get("X-Orvex-Customuseragent"), name)
            forget(site, other)

    def test_the_sign_in_reaches_another_site_in_no_form(self):
        site, other = self.sites()
        helper, channel = self.start([HELPER, "--channel", "3"])
        quote = urllib.parse.quote

        cases = (
            # (what the program loads, whether the other site may be asked at all)
            ("a redirect away with the whole address as another parameter's value",
             "%s/away?lang=en&%s&wrap=1&to=%s" % (site.base, SIGN_IN, quote(other.base + "/login")), True),
            ("the same, encoded twice",
             "%s/away?lang=en&%s&wrap=2&to=%s" % (site.base, SIGN_IN, quote(other.base + "/login")), True),
            ("a redirect away with the e-mail in the path",
             "%s/away?lang=en&%s&to=%s" % (site.base, SIGN_IN, quote(other.base + "/u/anna%40example.com")),
             False),
        )
        for name, address, asked in cases:
            forget(site, other)
            self.load_as_program(channel, address)
            said = []
            self.assertTrue(wait_until(lambda: said.append(read_line(channel)) or
                                       said[-1].startswith(("finished ", "failed "))), name)
            self.assertEqual(asked, bool(other.requests), "%s: %s, %s" % (name, said, other.queries))
            if not asked:
                self.assertTrue(said[-1].startswith("failed ") and
                                said[-1].endswith(" it%20would%20take%20the%20sign-in%20to%20another%20site\n"),
                                "%s: %s" % (name, said))

            for (path, headers), (_, query) in zip(list(other.requests), list(other.queries)):
                self.assertNotIn("X-Orvex-Customuseragent", headers, name)
                self.assertFalse(holds_sign_in(path + "?" + query), "%s: %s?%s" % (name, path, query))
                self.assertFalse(holds_sign_in(headers.get("Referer", "")), name)

    def test_no_navigation_takes_the_sign_in_in_its_fragment_to_another_site(self):
        # The fragment never reaches a server, but the page of the other site reads it from its own address.
        site, other = self.sites()
        site.other = other.base
        helper, channel = self.start([HELPER, "--channel", "3"])
        quote = urllib.parse.quote
        away = other.base + "/page#lang=en&" + SIGN_IN

        cases = (
            # (what the program loads, whether the other site's page shows)
            ("a meta refresh", "%s/refresh?%s&to=%s" % (site.base, SIGN_IN, quote(away)), True),
            ("a link followed", "%s/link?%s&to=%s" % (site.base, SIGN_IN, quote(away)), True),
            ("a frame", "%s/framed?%s&frame=%s" % (site.base, SIGN_IN, quote(away)), False),
            ("a redirect to a page of the site that refreshes so",
             "%s/away?%s&to=%s" % (site.base, SIGN_IN, quote("%s/refresh?to=%s" % (site.base, quote(away)))),
             True),
            ("a share link of the page's own address", "%s/share?lang=en&%s" % (site.base, SIGN_IN), True),
        )
        for name, address, shows in cases:
            forget(site, other)
            self.load_as_program(channel, address)
            if shows:
                self.assertTrue(wait_until(lambda: any(p == "/report" for p, _ in other.queries)),
                                "%s: the other site saw only %s" % (name, other.queries))
            else:
                self.assertTrue(wait_until(lambda: any(p == "/page" for p, _ in other.queries)),
                                "%s: the other site saw only %s" % (name, other.queries))
                # A page that showed would send its address at once.
                time.sleep(2)
            for path, query in list(other.queries):
                self.assertFalse(holds_sign_in(query), "%s: %s?%s" % (name, path, query))
            for _, headers in list(other.requests):
                self.assertFalse(holds_sign_in(headers.get("Referer", "")), name)
            for href in reported(other):
                self.assertFalse(holds_sign_in(href), "%s: the page read %s" % (name, href))
                self.assertTrue(href.startswith(other.base + "/page"), "%s: %s" % (name, href))

    def test_a_user_name_in_a_redirect_goes_nowhere_as_credentials(self):
        site, other = self.sites()
        helper, channel = self.start([HELPER, "--channel", "3"])
        quote = urllib.parse.quote
        host = other.base[len("http://"):]

        for name, user in (("the e-mail as the user", "anna%40example.com"),
                           ("the digest as the password", "u:" + DIGEST),
                           ("a name and password of the page's own", "bob:secret")):
            target = "http://%s@%s/auth" % (user, host)
            for how, address in (("the page", "%s/away?%s&to=%s" % (site.base, SIGN_IN, quote(target))),
                                 ("a picture", "%s/imaged?%s&src=%s" % (site.base, SIGN_IN,
                                                                        quote("/away?to=" + quote(target)))),
                                 ("a link", "%s/link?%s&to=%s" % (site.base, SIGN_IN, quote(target)))):
                label = "%s, %s" % (name, how)
                forget(site, other)
                self.load_as_program(channel, address)
                # The end of the page asked for; a challenge of the step before may end late.
                said = said_until(channel, lambda line: line.startswith(("finished ", "failed ")) and
                                  other.base + "/auth" not in line and not line.startswith("finished about:blank"))
                if how == "the page":
                    self.assertIn(" it%20would%20take%20the%20sign-in%20to%20another%20site ", said[-1],
                                  "%s: %s" % (label, said))
                # Whatever went to the other site carried no credentials, then or later.
                self.load_as_program(channel, other.base + "/auth")
                self.assertTrue(wait_until(lambda: any(p == "/auth" for p, _ in other.requests)), label)
                # Nobody answers the challenge: the page waits until the next load replaces it.
                channel.sendall(b"load about:blank\n")
                self.assertTrue(wait_until(lambda: read_line(channel) == "finished about:blank\n"), label)
                self.assertEqual([], [h["Authorization"] for _, h in other.requests if "Authorization" in h],
                                 label)

    def test_a_load_called_off_while_it_waits_for_the_guard_is_not_asked_for(self):
        site, other = self.sites()

        for command, ends in (("unload", "finished about:blank "), ("stop", "failed %s/page?first cancelled 1\n")):
            # A fresh helper: its first load waits longest for the guard's answer.
            helper, channel = self.start([HELPER, "--channel", "3"])
            forget(site, other)
            self.load_as_program(channel, site.base + "/page?first")
            channel.sendall(("%s\n" % command).encode())
            said = said_until(channel, ends.replace("%s", site.base))
            # The guard's answer comes well within this; a load it let go would be asked for by then.
            time.sleep(2)
            self.assertEqual([], site.queries, "%s: %s" % (command, said))
            # The next load is the second, and all that is said of its page carries its number.
            self.load_as_program(channel, site.base + "/same")
            said += said_until(channel, "finished %s/same" % site.base)
            self.assertEqual(["/same"], [p for p, _ in site.requests], "%s: %s" % (command, said))
            self.assertEqual([], [line for line in said if "/same" in line and not line.endswith(" 2\n")],
                             command)

    def test_no_request_of_a_page_changes_what_is_the_site(self):
        # The picture's move to https, and the https load that failed, leave http on the host the site: the link
        # followed afterwards carries the header, also from a page after which WebKit changes its process.
        site, other = self.sites()
        helper, channel = self.start([HELPER, "--channel", "3"])

        for name, page in (("a page", "/pictured"), ("a page with an opener policy", "/pictured?coop=1")):
            forget(site, other)
            self.load_as_program(channel, site.base + page)
            self.assertTrue(wait_until(lambda: any(p == "/same" for p, _ in site.requests)),
                            "%s: the site saw only %s" % (name, site.queries))
            self.assertIn("/away", [p for p, _ in site.requests], name)
            followed = [headers for p, headers in site.requests if p == "/same"]
            self.assertEqual("Orvex-Player v1.36 UID=7", followed[0].get("X-Orvex-Customuseragent"), name)

    def test_links_send_no_pings(self):
        site, other = self.sites()
        helper, channel = self.start([HELPER, "--channel", "3"])
        quote = urllib.parse.quote

        for name, ping in (("a ping to another site", other.base + "/ping"),
                           ("a ping to the site redirected away",
                            "%s/away?keep=1&to=%s" % (site.base, quote(other.base + "/ping")))):
            forget(site, other)
            self.load_as_program(channel, "%s/pinged?lang=en&%s&ping=%s" % (site.base, SIGN_IN, quote(ping)))
            target = "finished %s/same\n" % site.base
            self.assertTrue(wait_until(lambda: read_line(channel) == target), name)
            # A ping goes out as the link is followed; one that came would have come by now.
            time.sleep(2)
            self.assertEqual([], other.queries, name)
            self.assertEqual(["/pinged", "/same"], [p for p, _ in site.requests], name)

    def test_no_page_loads_unless_the_guard_answers(self):
        site, other = self.sites()
        folder = self.enterContext(tempfile.TemporaryDirectory())
        helper_copy = os.path.join(folder, "bin", "orvex-web-helper")
        extension = os.path.join(folder, "lib", "orvex-player", "web-extensions", "liborvex-web-guard.so")
        os.makedirs(os.path.dirname(helper_copy))
        os.makedirs(os.path.dirname(extension))
        shutil.copy(HELPER, helper_copy)
        address = "%s/away?lang=en&%s&keep=1&to=%s" % (site.base, SIGN_IN, urllib.parse.quote(other.base + "/x"))

        for name, library in (("a file of garbage", None), ("another library", "/lib/x86_64-linux-gnu/libz.so.1")):
            if library:
                shutil.copy(library, extension)
            else:
                with open(extension, "wb") as garbage:
                    garbage.write(os.urandom(4096))
            helper, channel = self.start([helper_copy, "--channel", "3"])
            self.load_as_program(channel, address)
            self.assertEqual("failed %s no%%20sign-in%%20guard\n" % address.replace("%", "%25"),
                             read_line(channel), name)
            self.assertEqual([], site.queries + other.queries, name)

    def test_pages_open_no_windows(self):
        site = Site()
        self.addCleanup(site.server_close)
        self.addCleanup(site.shutdown)
        helper, channel = self.start([HELPER, "--channel", "3"])

        channel.sendall(("load %s/start?go=popup\n" % site.base).encode())
        self.assertEqual("finished %s/start?go=popup\n" % site.base, read_line(channel))
        time.sleep(1)
        self.assertEqual(["/start"], [path for path, _ in site.requests])

    def test_closing_the_channel_ends_the_helper(self):
        helper, channel = self.start([HELPER, "--channel", "3"])
        self.load_blank(channel)
        webkit = children(helper.pid)
        self.assertTrue(webkit)

        channel.close()
        self.assertEqual(0, helper.wait(timeout=60))
        self.assertTrue(wait_until(lambda: all(gone(pid) for pid in webkit)))

    def test_helper_dies_with_its_parent(self):
        # A shell stands for the program: it starts the helper and is then killed.
        shell, channel = self.start(["sh", "-c", '"$0" --channel 3 & echo $!; wait', HELPER])
        helper = int(shell.stdout.readline())
        self.load_blank(channel)
        webkit = children(helper)

        os.kill(shell.pid, signal.SIGKILL)
        shell.wait()
        self.addCleanup(lambda: gone(helper) or os.kill(helper, signal.SIGKILL))
        # The channel stays open here: only the parent's death can end the helper.
        self.assertTrue(wait_until(lambda: gone(helper)))
        self.assertTrue(wait_until(lambda: all(gone(pid) for pid in webkit)))

    def test_helper_refuses_to_start_without_a_channel(self):
        result = subprocess.run([HELPER], capture_output=True, timeout=30)
        self.assertEqual(2, result.returncode)


if __name__ == "__main__":
    HELPER = sys.argv.pop(1)
    unittest.main()
