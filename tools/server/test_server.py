#!/usr/bin/env python3
"""Tests of the local catalog server, run against the real process and the real sample content."""

import array
import hashlib
import http.client
import io
import json
import math
import queue
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
START_TIMEOUT = 180   # the first start generates the sample media


class ServerProcess:
    def __init__(self, *args):
        self.proc = subprocess.Popen([sys.executable, str(HERE / "server.py"), *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        lines = queue.Queue()
        threading.Thread(target=lambda: lines.put(self.proc.stdout.readline()), daemon=True).start()
        try:
            first = lines.get(timeout=START_TIMEOUT)
        except queue.Empty:
            first = ""
        match = re.fullmatch(r"PORT (\d+)\n", first)
        if not match:
            self.proc.kill()
            raise AssertionError("server did not start: %r %s" % (first, self.proc.stderr.read()))
        self.port = int(match.group(1))

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        code = self.proc.wait(timeout=15)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return code


def request(port, path, headers=None, timeout=20, method="GET", body=None):
    """(status, headers, body) of one request, straight to 127.0.0.1 (no proxy)."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        return response.status, dict(response.getheaders()), response.read()
    finally:
        connection.close()


def address_path(url):
    """The request path of an address from the catalog (blanks allowed, as clients mend them)."""
    parts = urllib.parse.urlsplit(url.replace(" ", "%20"))
    return parts.path + ("?" + parts.query if parts.query else "")


def query(**params):
    return "/catalog.php?" + urllib.parse.urlencode(params)


def md5(data):
    return hashlib.md5(data).hexdigest()


class ServerTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerProcess()
        cls.port = cls.server.port
        cls.base = "http://127.0.0.1:%d/" % cls.port
        cls.content = cls.control_get("content")

    @classmethod
    def tearDownClass(cls):
        assert cls.server.stop() == 0

    def setUp(self):
        self.control("reset")

    @classmethod
    def control_get(cls, path):
        status, _, body = request(cls.port, "/_control/" + path)
        assert status == 200, body
        return json.loads(body)

    def control(self, path, data=None, expect=200):
        status, _, body = request(self.port, "/_control/" + path, method="POST",
                                  body=json.dumps(data if data is not None else {}).encode(),
                                  headers={"Content-Type": "application/json"})
        self.assertEqual(expect, status, body)
        return json.loads(body)

    def get(self, path, **kwargs):
        return request(self.port, path, **kwargs)

    def xml(self, path):
        status, _, body = self.get(path)
        self.assertEqual(200, status)
        return ET.fromstring(body)

    def catalog(self, lang="en", **extra):
        return self.xml(query(auth="0", lang=lang, **extra))

    def user_catalog(self, email, password, lang="en"):
        return self.xml(query(auth="1", username=email, password=md5(password.encode()), lang=lang))

    def chapters(self, root):
        return [(course, chapter) for course in root.iter("course") for chapter in course.iter("chapter")]


class CatalogTest(ServerTestCase):
    def test_anonymous_catalogs_point_back_at_the_server_in_each_language(self):
        titles = {}
        for lang in ("it", "en"):
            root = self.catalog(lang)
            self.assertEqual("catalog", root.tag)
            self.assertIsNone(root.get("userid"))
            self.assertEqual(self.base + "movies/", root.get("baseurl"))
            self.assertEqual(self.base + "home.php?lang=" + lang, root.get("homeurl"))
            for course in root.iter("course"):
                for attribute in ("url", "coverurl", "creditsurl"):
                    self.assertTrue(course.get(attribute).startswith(self.base), attribute)
            chapters = self.chapters(root)
            self.assertGreaterEqual(len(chapters), 8)
            for _, chapter in chapters:
                self.assertTrue(chapter.get("id").endswith("-" + lang))
                self.assertRegex(chapter.get("md5"), r"^[0-9a-f]{32}$")
                self.assertRegex(chapter.get("date"), r"^\d{4}-\d{2}-\d{2}$")
                self.assertEqual("320x240", chapter.get("native_resolution"))
            titles[lang] = [c.get("title") for c in root.iter("course")]
        self.assertNotEqual(titles["it"], titles["en"])

    def test_every_movie_is_served_as_the_catalog_describes_it(self):
        for lang in ("it", "en"):
            root = self.catalog(lang)
            for course, chapter in self.chapters(root):
                mid = chapter.get("id")
                url = root.get("baseurl") + course.get("id") + "/" + mid + "/" + mid + ".bin"
                status, _, body = self.get(address_path(url))
                self.assertEqual(200, status, url)
                self.assertEqual(int(chapter.get("size")), len(body), mid)
                self.assertEqual(chapter.get("md5"), md5(body), mid)
                self.assertEqual(b"ftyp", body[4:8], mid)   # an MP4 file
                self.assertAlmostEqual(self.content["movies"][mid]["duration"], float(chapter.get("duration")), 1)

    def test_movie_paths_that_do_not_fit_a_chapter_are_not_found(self):
        for path in ("/movies/bread/astro-1-1-en/astro-1-1-en.bin", "/movies/astro/astro-1-1-en/other.bin",
                     "/movies/astro/nothing/nothing.bin", "/movies/astro/..%2F..%2Fcontent.json/x.bin"):
            self.assertEqual(404, self.get(path)[0], path)

    def test_sign_in_answers(self):
        anna = md5(b"stelle")
        signed_in, missing, wrong, language = ("catalog", None), ("error", "userpwdmissing"), \
            ("error", "loginerror"), ("error", "unsupportedlanguage")
        cases = [
            ({"auth": "1", "username": "anna@example.com", "password": anna, "lang": "en"}, signed_in),
            ({"auth": "1", "username": "anna@example.com", "password": anna, "lang": "it"}, signed_in),
            ({"auth": "1", "username": "anna@example.com", "password": md5(b"wrong"), "lang": "en"}, wrong),
            ({"auth": "1", "username": "anna@example.com", "password": "stelle", "lang": "en"}, wrong),
            ({"auth": "1", "username": "nobody@example.com", "password": anna, "lang": "en"}, wrong),
            # Only the digest as the program makes it, and only the e-mail as it is on record.
            ({"auth": "1", "username": "anna@example.com", "password": anna.upper(), "lang": "en"}, wrong),
            ({"auth": "1", "username": "anna@example.com", "password": " " + anna, "lang": "en"}, wrong),
            ({"auth": "1", "username": "anna@example.com", "password": anna + "\n", "lang": "en"}, wrong),
            ({"auth": "1", "username": "ANNA@example.com", "password": anna, "lang": "en"}, wrong),
            ({"auth": "1", "username": " anna@example.com", "password": anna, "lang": "en"}, wrong),
            ({"auth": "1", "username": "Anna Rossi", "password": anna, "lang": "en"}, wrong),
            ({"auth": "1", "username": "anna@example.com", "password": "", "lang": "en"}, missing),
            ({"auth": "1", "username": "", "password": anna, "lang": "en"}, missing),
            ({"auth": "0", "lang": "fr"}, language),
            ({"auth": "0"}, language),
            ({"auth": "1", "username": "anna@example.com", "password": anna, "lang": "de"}, language),
        ]
        for params, (tag, code) in cases:
            with self.subTest(params=params):
                root = self.xml("/catalog.php?" + urllib.parse.urlencode(params))
                self.assertEqual(tag, root.tag)
                self.assertEqual(code, root.get("code"))
                if tag == "catalog":
                    self.assertEqual("1001", root.get("userid"))

    def test_the_catalogs_user_name_signs_in_again_on_every_route(self):
        for user in self.content["users"]:
            for lang in ("it", "en"):
                with self.subTest(user=user["email"], lang=lang):
                    name = self.user_catalog(user["email"], user["password"], lang).get("username")
                    again = self.xml(query(auth="1", username=name, password=user["digest"], lang=lang,
                                           nocache="1"))
                    self.assertEqual(("catalog", user["id"], name), (again.tag, again.get("userid"),
                                                                     again.get("username")))
                    page = self.get("/home.php?" + urllib.parse.urlencode(
                        {"lang": lang, "loginbutton": "1", "username": name, "password": "$$" + user["digest"]}))
                    self.assertIn(user["name"], page[2].decode())
                    self.assertNotIn('class="note bad"', page[2].decode())

    def test_a_signed_in_user_gets_chapters_only_of_their_own_courses(self):
        root = self.user_catalog("marco@example.com", "pane", "it")
        self.assertEqual("1002", root.get("userid"))
        for course in root.iter("course"):
            self.assertTrue(list(course.iter("lesson")), course.get("id"))
            self.assertEqual(course.get("id") == "bread", bool(list(course.iter("chapter"))), course.get("id"))

    def test_transcripts_carry_every_chapter_with_marks_where_its_sentences_start(self):
        root = self.xml(query(nocache="1", auth="0", min="1"))
        found = {}
        for chapter in root.iter("chapter"):
            found[chapter.get("id")] = chapter.find("text").text
        self.assertEqual(set(self.content["movies"]), set(found))
        for mid, text in found.items():
            sentences = self.content["movies"][mid]["sentences"]
            pieces = re.split(r"\[(\d+):(\d\d)\]", text)[1:]
            self.assertEqual(len(sentences) * 3 + 3, len(pieces), mid)
            expected = [(math.floor(s["start"]), s["text"]) for s in sentences]
            expected.append((math.floor(sentences[-1]["end"]), ""))   # where the voice stops
            for index, (start, spoken) in enumerate(expected):
                minutes, seconds, words = pieces[index * 3:index * 3 + 3]
                self.assertEqual(start, int(minutes) * 60 + int(seconds), mid)
                self.assertEqual(spoken, words.strip())

    def test_time_marks_lie_where_the_voice_speaks(self):
        for mid in ("astro-1-2-en", "bread-2-2-it"):
            movie = self.content["movies"][mid]
            rate = 8000
            pcm = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", movie["file"], "-ac", "1",
                                  "-ar", str(rate), "-f", "s16le", "-"], stdout=subprocess.PIPE, check=True).stdout
            samples = array.array("h", pcm)

            def loudness(start, end):
                window = samples[int(start * rate):int(end * rate)]
                return math.sqrt(sum(v * v for v in window) / max(1, len(window)))

            for sentence in movie["sentences"]:
                with self.subTest(mid=mid, sentence=sentence["text"]):
                    self.assertGreater(loudness(sentence["start"], sentence["start"] + 0.5), 300)
                    self.assertLess(loudness(sentence["start"] - 0.3, sentence["start"] - 0.05), 60)

    def test_extras_are_named_by_the_md5_of_their_content(self):
        for lang in ("it", "en"):
            for course in self.catalog(lang).iter("course"):
                for attribute in ("coverurl", "creditsurl", "partnersurl"):
                    url = course.get(attribute)
                    if course.get("id") == "photo" and attribute == "partnersurl":
                        self.assertIsNone(url)
                        continue
                    status, _, body = self.get(address_path(url))
                    self.assertEqual(200, status, url)
                    name = url.rsplit("/", 1)[1].split(".")[0]
                    self.assertEqual(name, md5(body), url)
                    if attribute == "partnersurl":
                        with zipfile.ZipFile(io.BytesIO(body)) as archive:
                            self.assertIn("index.html", archive.namelist())
                    else:
                        self.assertEqual(b"\x89PNG", body[:4])
        self.assertEqual(404, self.get("/extras/covers/astro/" + "0" * 32 + ".png")[0])
        cover = address_path(self.catalog().find("course").get("coverurl"))
        name = cover.rsplit("/", 1)[1]
        for wrong in (name.upper().replace(".PNG", ".png"), name.replace(".png", ".zip"), name.replace(".png", "")):
            self.assertEqual(404, self.get(cover.replace(name, wrong))[0], wrong)

    def test_upgrade_offer(self):
        root = self.catalog()
        self.assertEqual("1.36", root.get("mac_version"))
        status, _, body = self.get(address_path(root.get("mac_app")))
        self.assertEqual(200, status)
        self.assertEqual(int(root.get("mac_app_size")), len(body))
        self.assertIn("Orvex-Player.mpkg", zipfile.ZipFile(io.BytesIO(body)).namelist())

        self.control("upgrade", {"version": "1.40", "extension": "dmg", "size": 7})
        root = self.catalog()
        self.assertEqual(("1.40", "7"), (root.get("mac_version"), root.get("mac_app_size")))
        self.assertTrue(root.get("mac_app").endswith("1.40.dmg"))
        self.assertEqual(200, self.get(address_path(root.get("mac_app")))[0])
        self.control("upgrade", {"omit_size": True})
        self.assertIsNone(self.catalog().get("mac_app_size"))


class PagesTest(ServerTestCase):
    def home(self, headers=None, **params):
        status, _, body = self.get("/home.php?" + urllib.parse.urlencode(dict(lang="en", **params)),
                                   headers=headers)
        self.assertEqual(200, status)
        return body.decode()

    def test_home_page_honours_sign_in_and_update_parameters(self):
        digest = md5(b"stelle")
        self.assertIn("Signed in as Anna Rossi",
                      self.home(loginbutton="1", username="anna@example.com", password="$$" + digest))
        for username, password in (("anna@example.com", "$$" + md5(b"x")), ("anna@example.com", digest),
                                   ("anna@example.com", "$$" + digest.upper()), ("Anna Rossi", "$$" + digest),
                                   ("Anna@example.com", "$$" + digest), ("", "$$" + digest)):
            with self.subTest(username=username, password=password):
                self.assertIn("Sign-in failed", self.home(loginbutton="1", username=username, password=password))
        page = self.home(needupdate="astro-1-2-en,bread-1-1-en")
        self.assertIn("Night Sky Basics: The Big Dipper", page)
        self.assertIn("Home Baking: Flour, water and salt", page)
        self.assertNotIn("Signed in", self.home())

    def test_the_user_id_is_read_from_the_programs_own_header_only(self):
        header = "Orvex-Player v1.36 UID=1002"
        self.assertIn("user id 1002", self.home(headers={"X-Orvex-Customuseragent": header}))
        self.assertNotIn("user id 1002", self.home(headers={"User-Agent": header}))
        owned = "This course is in your library."
        for headers, shown in (({"X-Orvex-Customuseragent": header}, True), ({"User-Agent": header}, False)):
            with self.subTest(headers=headers):
                status, _, body = self.get("/course.php?id=bread&lang=en", headers=headers)
                self.assertEqual((200, shown), (status, owned in body.decode()))

    def test_course_pages(self):
        status, _, body = self.get("/course.php?id=bread&lang=it")
        self.assertEqual(200, status)
        self.assertIn("Pane fatto in casa", body.decode())
        self.assertEqual(404, self.get("/course.php?id=nothing&lang=it")[0])
        for course in self.catalog("en").iter("course"):
            self.assertEqual(200, self.get(address_path(course.get("url")))[0])


class FaultTest(ServerTestCase):
    def test_answers_that_replace_the_catalog(self):
        cases = [
            ({"kind": "error", "code": code}, "error", {"code": code})
            for code in ("loginerror", "userpwdmissing", "unsupportedlanguage", "dberror", "somethingelse")
        ] + [
            ({"kind": "maintenance"}, "maintenance", {}),
            ({"kind": "root", "root": "Catalog"}, "Catalog", {}),
            ({"kind": "cached", "refreshtime": 120}, "catalog", {"cached": "true", "refreshtime": "120"}),
        ]
        for fault, tag, attributes in cases:
            with self.subTest(fault=fault):
                self.control("fault", dict(fault, route="catalog", times=1))
                root = self.catalog()
                self.assertEqual(tag, root.tag)
                for name, value in attributes.items():
                    self.assertEqual(value, root.get(name))
                self.assertIsNone(self.catalog().get("cached"))   # used up

    def test_cached_answer_only_to_requests_without_nocache_unless_asked(self):
        self.control("fault", {"route": "catalog", "kind": "cached", "refreshtime": 30, "bare": True})
        for _ in range(2):   # passed over, not used up, by requests with nocache
            full = self.catalog(nocache="1")
            self.assertIsNone(full.get("cached"))
            self.assertTrue(list(full.iter("chapter")))
        bare = self.catalog()
        self.assertEqual(("true", "30", []), (bare.get("cached"), bare.get("refreshtime"), list(bare)))
        self.assertIsNone(self.xml(query(nocache="1", auth="0", min="1")).get("cached"))

        self.control("faults/clear")
        self.control("fault", {"route": "any", "kind": "cached", "refreshtime": 45, "also_nocache": True})
        for path in (query(auth="0", lang="en", nocache="1"), query(nocache="1", auth="0", min="1")):
            with self.subTest(path=path):
                root = self.xml(path)
                self.assertEqual(("true", "45"), (root.get("cached"), root.get("refreshtime")))
                self.assertTrue(list(root.iter("chapter")))

    def test_redirects_carry_their_location(self):
        cases = [
            ({"status": 301, "location": "{base}home.php?lang=it"}, 301, self.base + "home.php?lang=it"),
            ({"location": "/catalog.php?auth=0&lang=it"}, 302, "/catalog.php?auth=0&lang=it"),
            ({"status": 307, "location": "https://127.0.0.1:1/catalog.php"}, 307, "https://127.0.0.1:1/catalog.php"),
            ({"location": "file:///etc/passwd"}, 302, "file:///etc/passwd"),
        ]
        for options, status, location in cases:
            with self.subTest(options=options):
                self.control("fault", dict(options, route="catalog", kind="redirect", times=1))
                answer = self.get(query(auth="0", lang="en"))
                self.assertEqual((status, location), (answer[0], answer[1].get("Location")))
                self.assertEqual("catalog", self.catalog().tag)   # used up
        # A client that follows a redirect to the same server gets that page.
        self.control("fault", {"route": "catalog", "kind": "redirect", "location": "{base}course.php?id=astro&lang=en",
                               "times": 1})
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(self.base + query(auth="0", lang="en")[1:], timeout=20) as followed:
            self.assertIn("Night Sky Basics", followed.read().decode())
        self.assertEqual(["catalog", "course"], [r["route"] for r in self.control_get("requests")["requests"]][-2:])

    def test_a_body_may_be_repeated_into_a_large_answer(self):
        self.control("fault", {"route": "cover", "kind": "body", "body": "0123456789", "repeat": 300000,
                               "content_type": "image/png", "times": 1})
        cover = address_path(self.catalog().find("course").get("coverurl"))
        status, headers, body = self.get(cover)
        self.assertEqual((200, "image/png", b"0123456789" * 300000), (status, headers["Content-Type"], body))

    def test_a_body_may_carry_any_bytes(self):
        self.control("fault", {"route": "cover", "kind": "body", "body": "PK\u0000\u00ff\u0080", "bytes": True,
                               "times": 1})
        self.assertEqual(b"PK\x00\xff\x80", self.get(address_path(self.catalog().find("course").get("coverurl")))[2])

    def test_answers_that_are_not_a_catalog(self):
        self.control("fault", [{"route": "catalog", "kind": "empty", "times": 1},
                               {"route": "catalog", "kind": "notxml", "times": 1},
                               {"route": "catalog", "kind": "status", "status": 500, "times": 1}])
        self.assertEqual((200, b""), self.get(query(auth="0", lang="en"))[::2])
        status, _, body = self.get(query(auth="0", lang="en"))
        self.assertRaises(ET.ParseError, ET.fromstring, body)
        self.assertEqual(500, self.get(query(auth="0", lang="en"))[0])
        self.assertEqual("catalog", self.catalog().tag)

    def test_movie_faults_count_down_and_target_one_chapter(self):
        root = self.catalog()
        facts = {c.get("id"): c for _, c in self.chapters(root)}
        mid = "astro-2-1-en"
        path = "/movies/astro/%s/%s.bin" % (mid, mid)
        self.control("fault", {"route": "movie", "target": mid, "kind": "short", "bytes": 40000, "times": 1})
        other = "bread-1-2-en"
        self.assertEqual(facts[other].get("md5"), md5(self.get("/movies/bread/%s/%s.bin" % (other, other))[2]))
        self.assertEqual(40000, len(self.get(path)[2]))
        self.assertEqual(facts[mid].get("md5"), md5(self.get(path)[2]))

        self.control("fault", {"route": "movie", "kind": "corrupt", "times": 1})
        body = self.get(path)[2]
        self.assertEqual(int(facts[mid].get("size")), len(body))
        self.assertNotEqual(facts[mid].get("md5"), md5(body))

        self.control("fault", {"route": "movie", "kind": "status", "status": 404})
        self.assertEqual(404, self.get(path)[0])

    def test_truncated_movie_announces_full_length(self):
        mid = "photo-1-1-it"
        self.control("fault", {"route": "movie", "kind": "short", "bytes": 1000, "truncate": True, "times": 1})
        self.assertRaises(http.client.IncompleteRead, self.get, "/movies/photo/%s/%s.bin" % (mid, mid))

    def test_slow_answers(self):
        self.control("fault", {"route": "catalog", "kind": "delay", "seconds": 1.0, "times": 1})
        started = time.monotonic()
        self.catalog()
        self.assertGreaterEqual(time.monotonic() - started, 0.9)

        cover = address_path(self.catalog().find("course").get("coverurl"))
        size = len(self.get(cover)[2])
        self.control("fault", {"route": "cover", "kind": "throttle", "bytes_per_second": size, "times": 1})
        started = time.monotonic()
        self.assertEqual(size, len(self.get(cover)[2]))
        self.assertGreaterEqual(time.monotonic() - started, 0.8)

    def test_stalled_answers_hang_until_reset(self):
        self.control("fault", {"route": "catalog", "kind": "stall", "times": 1})
        self.assertRaises(TimeoutError, self.get, query(auth="0", lang="en"), timeout=1)
        # The time-out came from the stall, not from a request that never arrived.
        self.assertEqual([("catalog", "stall")], [(r["route"], r["fault"])
                                                  for r in self.control_get("requests")["requests"]])
        self.control("fault", {"route": "movie", "kind": "stall", "after_bytes": 1000})
        with socket.create_connection(("127.0.0.1", self.port), timeout=1) as raw:
            raw.sendall(b"GET /movies/astro/astro-1-1-en/astro-1-1-en.bin HTTP/1.0\r\n\r\n")
            received = b""
            with self.assertRaises(TimeoutError):
                while True:
                    received += raw.recv(65536)
            head, _, body = received.partition(b"\r\n\r\n")
            self.assertEqual(1000, len(body))
            self.assertGreater(int(re.search(rb"Content-Length: (\d+)", head).group(1)), 1000)
            raw.settimeout(10)
            self.control("reset")   # lets the stalled answer end: the connection closes short
            self.assertEqual(b"", raw.recv(65536))

    def test_dropped_connection(self):
        self.control("fault", {"route": "any", "kind": "drop", "times": 1})
        self.assertRaises(http.client.RemoteDisconnected, self.get, "/home.php")
        self.assertEqual(200, self.get("/home.php")[0])

    def test_bad_control_requests_are_refused(self):
        for path, data in (("fault", {"kind": "explode"}), ("fault", {"kind": "error"}),
                           ("fault", {"kind": "delay", "seconds": 1, "sconds": 2}),
                           ("fault", {"kind": "empty", "route": "nowhere"}),
                           ("fault", {"kind": "redirect"}), ("fault", {"kind": "redirect", "status": 200, "location": "/"}),
                           ("fault", {"kind": "status", "status": 302}),
                           ("fault", {"kind": "cached", "also_nocache": "yes"}),
                           ("fault", {"kind": "body", "body": "\u0100", "bytes": True}),
                           ("fault", {"kind": "body", "body": "x", "repeat": 0}),
                           ("chapter", {"id": "no-such-movie", "date": "2030-01-01"}),
                           ("chapter", {"id": "astro-1-1-en", "size": "big"}),
                           ("upgrade", {"version": 1.4})):
            with self.subTest(path=path, data=data):
                self.assertIn("error", self.control(path, data, expect=400))
        self.assertEqual([], self.control_get("faults")["faults"])


class ChangeAndRecordTest(ServerTestCase):
    def test_changed_chapter_is_announced_and_served(self):
        mid = "bread-1-1-en"
        before = {c.get("id"): c for _, c in self.chapters(self.catalog())}[mid]
        self.control("chapter", {"id": mid, "revision": 1})
        after = {c.get("id"): c for _, c in self.chapters(self.catalog())}[mid]
        self.assertNotEqual(before.get("md5"), after.get("md5"))
        self.assertGreater(after.get("date"), before.get("date"))
        body = self.get("/movies/bread/%s/%s.bin" % (mid, mid))[2]
        self.assertEqual((after.get("md5"), int(after.get("size"))), (md5(body), len(body)))

        self.control("chapter", {"id": mid, "date": "2031-02-03", "md5": "0" * 32})
        after = {c.get("id"): c for _, c in self.chapters(self.catalog())}[mid]
        self.assertEqual(("2031-02-03", "0" * 32), (after.get("date"), after.get("md5")))

        self.control("chapter", {"id": mid, "remove": True})
        self.assertNotIn(mid, [c.get("id") for _, c in self.chapters(self.catalog())])
        self.assertNotIn(mid, [c.get("id") for c in self.xml(query(nocache="1", auth="0", min="1")).iter("chapter")])
        self.assertEqual(404, self.get("/movies/bread/%s/%s.bin" % (mid, mid))[0])

        self.control("reset")
        again = {c.get("id"): c for _, c in self.chapters(self.catalog())}[mid]
        self.assertEqual(before.attrib, again.attrib)

    def test_requests_are_recorded_in_order_with_their_parameters_and_headers(self):
        self.control("requests/clear")
        path = "/catalog.php?auth=1&username=anna%40example.com&password=&lang=en&nocache=1"
        self.get(path, headers={"X-Orvex-Customuseragent": "Orvex-Player v1.36 UID=0"})
        self.get("/home.php?lang=it")
        recorded = self.control_get("requests")["requests"]
        self.assertEqual(["catalog", "home"], [r["route"] for r in recorded])
        first = recorded[0]
        self.assertEqual(("GET", "/catalog.php"), (first["method"], first["path"]))
        self.assertEqual([["auth", "1"], ["username", "anna@example.com"], ["password", ""], ["lang", "en"],
                          ["nocache", "1"]], first["query"])
        self.assertIn(["X-Orvex-Customuseragent", "Orvex-Player v1.36 UID=0"], first["headers"])
        self.control("requests/clear")
        self.assertEqual([], self.control_get("requests")["requests"])


class LifecycleTest(unittest.TestCase):
    def test_stops_cleanly_and_restarts_on_the_same_port_with_a_setup_file(self):
        first = ServerProcess()
        port = first.port
        # A stalled answer must not keep the server from stopping.
        self.assertEqual(200, request(port, "/_control/fault", method="POST",
                                      body=b'{"kind": "stall", "seconds": 60}')[0])
        def hang():
            try:
                request(port, "/home.php", timeout=30)
            except (OSError, http.client.HTTPException):
                pass
        pending = threading.Thread(target=hang, daemon=True)
        pending.start()

        def stalled():
            status, _, body = request(port, "/_control/requests")
            return [r["fault"] for r in json.loads(body)["requests"]] == ["stall"]
        deadline = time.monotonic() + 30
        while not stalled() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(stalled(), "the stalled request never reached the server")
        self.assertEqual(0, first.stop())
        pending.join(10)

        with tempfile.TemporaryDirectory() as folder:
            setup = Path(folder) / "setup.json"
            setup.write_text(json.dumps({"faults": [{"route": "catalog", "kind": "maintenance"}],
                                         "upgrade": {"version": "2.0"}}))
            second = ServerProcess("--port", str(port), "--setup", str(setup))
            try:
                self.assertEqual(port, second.port)
                status, _, body = request(port, query(auth="0", lang="it"))
                self.assertEqual("maintenance", ET.fromstring(body).tag)
                request(port, "/_control/reset", method="POST", body=b"{}")
                self.assertEqual("1.36", ET.fromstring(request(port, query(auth="0", lang="it"))[2]).get("mac_version"))
            finally:
                self.assertEqual(0, second.stop())


if __name__ == "__main__":
    unittest.main(verbosity=2)
