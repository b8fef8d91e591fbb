"""Request handling: the routes the program uses, scripted faults, and the control interface."""

import json
import re
import urllib.parse
from http.server import BaseHTTPRequestHandler

import catalog
import pages
from library import LANGUAGES
from state import BadRequest

HOST_PATTERN = re.compile(r"(?:[A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\])(?::\d{1,5})?")
XML = "text/xml; charset=utf-8"
HTML = "text/html; charset=utf-8"
# Faults that replace the answer whatever the route would have said.
REPLACING = ("error", "maintenance", "empty", "notxml", "root", "body", "status")
EXTRA_KINDS = {"covers": ("cover", "image/png"), "credits": ("credits", "image/png"),
               "partners": ("partners", "application/zip")}


class Answer:
    def __init__(self, status=200, content_type=XML, body=b"", headers=()):
        self.status, self.content_type, self.body, self.headers = status, content_type, body, headers


def not_found():
    return Answer(404, "text/plain; charset=utf-8", b"not found\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"   # one request per connection: faults may cut a connection short
    server_version = "OrvexSample/1.0"

    # Entry points -------------------------------------------------------------------------------
    def do_GET(self):
        try:
            if urllib.parse.urlsplit(self.path).path.startswith("/_control/"):
                self._control("GET")
            else:
                self._serve()
        except (ConnectionError, TimeoutError):
            pass   # the client went away; nothing to answer

    def do_POST(self):
        try:
            if urllib.parse.urlsplit(self.path).path.startswith("/_control/"):
                self._control("POST")
            else:
                self._send(Answer(405, "text/plain; charset=utf-8", b"method not allowed\n"))
        except (ConnectionError, TimeoutError):
            pass

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)

    # The program's routes ---------------------------------------------------------------------
    def _base(self):
        host = self.headers.get("Host", "")
        if not HOST_PATTERN.fullmatch(host):
            host = "127.0.0.1:%d" % self.server.server_address[1]
        return "http://%s/" % host

    def _classify(self, path, params):
        """(route, target, path pieces) of a request path."""
        pieces = [urllib.parse.unquote(p) for p in path.split("/")[1:]]
        if path == "/catalog.php":
            return ("transcripts" if params.get("min") == "1" else "catalog"), None, pieces
        if len(pieces) == 4 and pieces[0] == "movies":
            return "movie", pieces[2], pieces
        if len(pieces) == 4 and pieces[0] == "extras" and pieces[1] in EXTRA_KINDS:
            return EXTRA_KINDS[pieces[1]][0], pieces[2], pieces
        if len(pieces) == 2 and pieces[0] == "upgrade":
            return "upgrade", None, pieces
        if path in ("/", "/home.php"):
            return "home", None, pieces
        if path == "/course.php":
            return "course", params.get("id"), pieces
        return "other", None, pieces

    def _serve(self):
        split = urllib.parse.urlsplit(self.path)
        pairs = urllib.parse.parse_qsl(split.query, keep_blank_values=True)
        params = {}
        for name, value in pairs:
            params.setdefault(name, value)
        route, target, pieces = self._classify(split.path, params)
        rule = self.server.state.take_rule(route, target, params)
        self.server.state.record({"method": self.command, "path": split.path, "query": [list(p) for p in pairs],
                                  "headers": [list(h) for h in self.headers.items()], "route": route,
                                  "target": target, "fault": rule["kind"] if rule else None})
        if rule is not None and rule["kind"] in REPLACING:
            answer = self._replacement(rule)
        elif rule is not None and rule["kind"] == "redirect":
            location = (rule["location"].replace("{base}", self._base()).replace("{query}", split.query)
                        .replace("{return}", urllib.parse.quote(split.path + "?" + split.query, safe="")))
            answer = Answer(rule["status"], HTML, b"<html><body><h1>Moved</h1></body></html>\n",
                            [("Location", location)])
        elif rule is not None and rule["kind"] == "cached" and route not in ("catalog", "transcripts"):
            answer = Answer(body=catalog.simple_root("catalog", cached="true", refreshtime=rule["refreshtime"]))
        else:
            answer = self._route(route, pieces, params, rule)
        self._deliver(answer, rule)

    def _replacement(self, rule):
        kind = rule["kind"]
        if kind == "error":
            return Answer(body=catalog.simple_root("error", code=rule["code"]))
        if kind == "maintenance":
            return Answer(body=catalog.simple_root("maintenance"))
        if kind == "empty":
            return Answer(body=b"")
        if kind == "notxml":
            return Answer(content_type="text/plain; charset=utf-8", body=b"This is not XML <catalog\n")
        if kind == "root":
            return Answer(body=catalog.simple_root(rule["root"]))
        if kind == "body":
            body = rule["body"].encode("latin-1" if rule["bytes"] else "utf-8")
            return Answer(content_type=rule["content_type"], body=body * rule["repeat"])
        return Answer(rule["status"], "text/html; charset=utf-8",
                      ("<html><body><h1>%d</h1></body></html>\n" % rule["status"]).encode())

    def _route(self, route, pieces, params, rule):
        library, state = self.server.library, self.server.state
        if route == "catalog":
            return self._catalog(params, rule)
        if route == "transcripts":
            lang = params.get("lang")
            if lang is not None and lang not in LANGUAGES:
                return Answer(body=catalog.simple_root("error", code="unsupportedlanguage"))
            return Answer(body=catalog.transcript_document(library, state, [lang] if lang else LANGUAGES, rule))
        if route == "movie":
            course_id, mid, name = pieces[1], pieces[2], pieces[3]
            movie = library.movies.get(mid)
            if movie is None or movie["course"] != course_id or name != mid + ".bin" \
                    or state.chapter(mid).get("remove"):
                return not_found()
            path, _ = catalog.chapter_file(library, state, mid)
            return Answer(content_type="video/mp4", body=path.read_bytes())
        if route in ("cover", "credits", "partners"):
            kind = pieces[1]
            digest, _, extension = pieces[3].partition(".")
            path = library.extra_by_digest(kind, pieces[2], digest)
            if path is None or "." + extension != path.suffix:
                return not_found()
            return Answer(content_type=EXTRA_KINDS[kind][1], body=path.read_bytes())
        if route == "upgrade":
            if pieces[1] != catalog.upgrade_name(state.upgrade()):
                return not_found()
            return Answer(content_type="application/octet-stream", body=library.upgrade_file().read_bytes())
        lang = params.get("lang") if params.get("lang") in LANGUAGES else "en"
        if route == "home":
            return Answer(content_type=HTML, body=pages.home_page(library, self._base(), lang, params, self.headers))
        if route == "course":
            page = pages.course_page(library, self._base(), lang, params.get("id", ""), self.headers)
            if page is None:
                return Answer(404, HTML, pages.not_found_page(lang, self.headers))
            return Answer(content_type=HTML, body=page)
        return not_found()

    def _catalog(self, params, rule):
        library = self.server.library
        user = None
        if params.get("auth") == "1":
            username, password = params.get("username", ""), params.get("password", "")
            if not username or not password:
                return Answer(body=catalog.simple_root("error", code="userpwdmissing"))
            user = catalog.user_for(library, username, password)
            if user is None:
                return Answer(body=catalog.simple_root("error", code="loginerror"))
        if params.get("lang") not in LANGUAGES:   # the program always names the language
            return Answer(body=catalog.simple_root("error", code="unsupportedlanguage"))
        return Answer(body=catalog.catalog_document(library, self.server.state, self._base(), params["lang"], user,
                                                    rule))

    # Delivery, with the faults that change how an answer travels -------------------------------
    def _deliver(self, answer, rule):
        kind = rule["kind"] if rule else None
        release = self.server.state.release
        body = answer.body
        if kind == "drop":
            self.close_connection = True
            return
        if kind == "delay":
            release.wait(rule["seconds"])
        if kind == "stall" and rule["after_bytes"] is None:
            release.wait(rule["seconds"])
            self.close_connection = True
            return
        if kind == "corrupt" and body:
            middle = len(body) // 2
            damaged = bytearray(body)
            for i in range(middle, min(len(body), middle + 16)):
                damaged[i] ^= 0xFF
            body = bytes(damaged)
        length = len(body)
        if kind == "short":
            cut = rule["bytes"] if rule["bytes"] is not None else len(body) // 2
            body = body[:max(0, min(cut, len(body)))]
            if not rule["truncate"]:
                length = len(body)
        if kind == "stall":
            body = body[:rule["after_bytes"]]
        self._send_head(answer, length)
        if kind == "throttle":
            self._write_throttled(body, rule["bytes_per_second"], release)
        else:
            self.wfile.write(body)
        self.wfile.flush()
        if kind == "stall":
            release.wait(rule["seconds"])
        self.close_connection = True

    def _send_head(self, answer, length):
        self.send_response(answer.status)
        self.send_header("Content-Type", answer.content_type)
        self.send_header("Content-Length", str(length))
        self.send_header("Cache-Control", "no-store")
        for name, value in answer.headers:
            self.send_header(name, value)
        self.end_headers()

    def _write_throttled(self, body, rate, release):
        piece = max(1, rate // 20)
        released = False
        for start in range(0, len(body), piece):
            chunk = body[start:start + piece]
            self.wfile.write(chunk)
            self.wfile.flush()
            if not released:   # after a reset the rest goes at full speed
                released = release.wait(len(chunk) / rate)

    def _send(self, answer):
        self._send_head(answer, len(answer.body))
        self.wfile.write(answer.body)

    # Control interface --------------------------------------------------------------------------
    def _control(self, method):
        path = urllib.parse.urlsplit(self.path).path[len("/_control/"):]
        try:
            if method == "GET":
                result = self._control_get(path)
            else:
                length = int(self.headers.get("Content-Length") or 0)
                raw = self.rfile.read(length) if length else b""
                try:
                    data = json.loads(raw.decode("utf-8")) if raw.strip() else {}
                except ValueError as error:
                    raise BadRequest("body is not JSON: %s" % error)
                result = self._control_post(path, data)
        except BadRequest as error:
            self._send_json({"error": str(error)}, 400)
            return
        if result is None:
            self._send_json({"error": "no such control route: %s %s" % (method, path)}, 404)
        else:
            self._send_json(result)

    def _control_get(self, path):
        state = self.server.state
        if path == "ping":
            return {"ok": True, "port": self.server.server_address[1]}
        if path == "requests":
            return {"requests": state.requests()}
        if path == "faults":
            return {"faults": state.rules()}
        if path == "upgrade":
            return state.upgrade()
        if path == "content":
            library = self.server.library
            described = library.describe()
            for mid, movie in described["movies"].items():
                served, facts = catalog.chapter_file(library, state, mid)
                movie["catalog"] = dict(facts, file=str(served), removed=bool(state.chapter(mid).get("remove")))
            return described
        return None

    def _control_post(self, path, data):
        state, library = self.server.state, self.server.library
        if path == "reset":
            state.reset()
            return {"ok": True}
        if path == "requests/clear":
            state.clear_requests()
            return {"ok": True}
        if path == "fault":
            return {"added": state.add_rules(data)}
        if path == "faults/clear":
            state.clear_rules()
            return {"ok": True}
        if path == "chapter":
            changes = data if isinstance(data, list) else [data]
            return {"chapters": [state.set_chapter(change, library.movies) for change in changes]}
        if path == "upgrade":
            return state.set_upgrade(data)
        if path == "setup":
            state.setup(data, library.movies)
            return {"ok": True}
        return None

    def _send_json(self, data, status=200):
        self._send(Answer(status, "application/json", (json.dumps(data, ensure_ascii=False) + "\n").encode()))
