"""What tests can change in the running server: scripted faults, changed chapters,
the upgrade offer, and the record of requests. All of it behind one lock."""

import copy
import threading
import time

ROUTES = ("catalog", "transcripts", "movie", "cover", "credits", "partners", "home", "course", "upgrade", "any")

# Options of each fault kind: name -> (type, required, default).
KINDS = {
    "error": {"code": (str, True, None)},
    "maintenance": {},
    "cached": {"refreshtime": (int, False, 60), "bare": (bool, False, False), "also_nocache": (bool, False, False)},
    "empty": {},
    "notxml": {},
    "root": {"root": (str, True, None)},
    "body": {"body": (str, True, None), "content_type": (str, False, "text/xml; charset=utf-8"),
             "repeat": (int, False, 1), "bytes": (bool, False, False)},
    "status": {"status": (int, False, 404)},
    "redirect": {"status": (int, False, 302), "location": (str, True, None)},
    "delay": {"seconds": ((int, float), True, None)},
    "stall": {"after_bytes": (int, False, None), "seconds": ((int, float), False, 60)},
    "throttle": {"bytes_per_second": (int, True, None)},
    "short": {"bytes": (int, False, None), "truncate": (bool, False, False)},
    "corrupt": {},
    "drop": {},
}
COMMON = {"route", "kind", "target", "match", "times"}
REDIRECTS = (301, 302, 303, 307, 308)
CHAPTER_KEYS = {"id": str, "date": str, "md5": str, "size": int, "title": str, "revision": int, "remove": bool}
UPGRADE_KEYS = {"version": str, "extension": str, "size": int, "omit_size": bool}


class BadRequest(ValueError):
    pass


def _check_type(name, value, wanted):
    if isinstance(value, bool) and wanted is not bool and bool not in (wanted if isinstance(wanted, tuple) else ()):
        raise BadRequest("%s: wrong type" % name)
    if not isinstance(value, wanted):
        raise BadRequest("%s: wrong type" % name)


def validate_rule(raw):
    if not isinstance(raw, dict):
        raise BadRequest("a fault is a JSON object")
    kind = raw.get("kind")
    if kind not in KINDS:
        raise BadRequest("unknown kind: %r" % (kind,))
    route = raw.get("route", "any")
    if route not in ROUTES:
        raise BadRequest("unknown route: %r" % (route,))
    options = KINDS[kind]
    unknown = set(raw) - COMMON - set(options)
    if unknown:
        raise BadRequest("unknown fields for %s: %s" % (kind, ", ".join(sorted(unknown))))
    rule = {"route": route, "kind": kind, "target": raw.get("target"), "match": raw.get("match", {}),
            "times": raw.get("times")}
    if rule["target"] is not None:
        _check_type("target", rule["target"], str)
    if not isinstance(rule["match"], dict) or not all(v is None or isinstance(v, str)
                                                      for v in rule["match"].values()):
        raise BadRequest("match: an object of parameter names to text or null")
    if rule["times"] is not None:
        _check_type("times", rule["times"], int)
        if rule["times"] < 1:
            raise BadRequest("times must be at least 1")
    for name, (wanted, required, default) in options.items():
        if name in raw and raw[name] is not None:
            _check_type(name, raw[name], wanted)
            rule[name] = raw[name]
        elif required:
            raise BadRequest("%s needs %s" % (kind, name))
        else:
            rule[name] = default
    if kind == "body" and rule["repeat"] < 1:
        raise BadRequest("repeat must be at least 1")
    if kind == "body" and rule["bytes"] and any(ord(c) > 0xff for c in rule["body"]):
        raise BadRequest("bytes: every character of the body must be below U+0100")
    if kind == "throttle" and rule["bytes_per_second"] < 1:
        raise BadRequest("bytes_per_second must be at least 1")
    if kind == "redirect" and rule["status"] not in REDIRECTS:
        raise BadRequest("a redirect's status is one of %s" % ", ".join(map(str, REDIRECTS)))
    if kind == "status" and 300 <= rule["status"] < 400:
        raise BadRequest("a redirect needs a location: use the kind redirect")
    return rule


def _validate_fields(raw, allowed, what):
    if not isinstance(raw, dict):
        raise BadRequest("%s: a JSON object" % what)
    for name, value in raw.items():
        if name not in allowed:
            raise BadRequest("%s: unknown field %s" % (what, name))
        if value is not None:
            _check_type(name, value, allowed[name])
    return dict(raw)


class ServerState:
    def __init__(self, default_upgrade):
        self._lock = threading.Lock()
        self._default_upgrade = dict(default_upgrade)
        self._rules = []
        self._requests = []
        self._chapters = {}
        self._upgrade = dict(default_upgrade)
        self.release = threading.Event()   # set to let stalled and delayed answers go

    # Faults -----------------------------------------------------------------------------
    def add_rules(self, raws):
        rules = [validate_rule(raw) for raw in (raws if isinstance(raws, list) else [raws])]
        with self._lock:
            self._rules.extend(rules)
        return rules

    def rules(self):
        with self._lock:
            return copy.deepcopy(self._rules)

    def clear_rules(self):
        with self._lock:
            self._rules = []
        self._release_waiters()

    def take_rule(self, route, target, params):
        """The first rule for this request, with its count used up by one; None when none applies.
        params: the query as a dict of first values."""
        with self._lock:
            for rule in self._rules:
                if rule["route"] not in (route, "any"):
                    continue
                if rule["target"] is not None and rule["target"] != target:
                    continue
                if not all((params.get(k) is None) if v is None else params.get(k) == v
                           for k, v in rule["match"].items()):
                    continue
                # A real server never says "cached" to a request that asks for no cache.
                if rule["kind"] == "cached" and not rule["also_nocache"] and "nocache" in params:
                    continue
                if rule["times"] is not None:
                    rule["times"] -= 1
                    if rule["times"] == 0:
                        self._rules.remove(rule)
                return dict(rule)
        return None

    # Chapters and upgrade --------------------------------------------------------------
    @staticmethod
    def _check_chapter(raw, known_ids):
        change = _validate_fields(raw, CHAPTER_KEYS, "chapter")
        mid = change.pop("id", None)
        if mid not in known_ids:
            raise BadRequest("unknown movie id: %r" % (mid,))
        if change.get("revision") is not None and change["revision"] < 1:
            raise BadRequest("revision must be at least 1")
        return mid, change

    def set_chapter(self, raw, known_ids):
        """Changes what the catalog says about a chapter (and, with a revision, which file is served)."""
        mid, change = self._check_chapter(raw, known_ids)
        with self._lock:
            self._chapters.setdefault(mid, {}).update(change)
            return dict(self._chapters[mid])

    def chapter(self, mid):
        with self._lock:
            return dict(self._chapters.get(mid, {}))

    def set_upgrade(self, raw):
        change = _validate_fields(raw, UPGRADE_KEYS, "upgrade")
        with self._lock:
            self._upgrade.update(change)
            return dict(self._upgrade)

    def upgrade(self):
        with self._lock:
            return dict(self._upgrade)

    # Record ----------------------------------------------------------------------------
    def record(self, entry):
        entry["time"] = time.time()
        with self._lock:
            entry["index"] = len(self._requests)
            self._requests.append(entry)

    def requests(self):
        with self._lock:
            return copy.deepcopy(self._requests)

    def clear_requests(self):
        with self._lock:
            self._requests = []

    # Everything -------------------------------------------------------------------------
    def reset(self, keep_requests=False):
        with self._lock:
            self._rules = []
            self._chapters = {}
            self._upgrade = dict(self._default_upgrade)
            if not keep_requests:
                self._requests = []
        self._release_waiters()

    def setup(self, raw, known_ids):
        """Faults, chapter changes and upgrade offer at once, over a fresh state (the record stays)."""
        if not isinstance(raw, dict) or set(raw) - {"faults", "chapters", "upgrade"}:
            raise BadRequest("setup: an object with faults, chapters and upgrade")
        rules = [validate_rule(r) for r in raw.get("faults", [])]
        chapters = [self._check_chapter(c, known_ids) for c in raw.get("chapters", [])]
        upgrade = _validate_fields(raw.get("upgrade") or {}, UPGRADE_KEYS, "upgrade")
        self.reset(keep_requests=True)
        with self._lock:
            self._rules = rules
            for mid, change in chapters:
                self._chapters.setdefault(mid, {}).update(change)
            self._upgrade.update(upgrade)

    def _release_waiters(self):
        old = self.release
        self.release = threading.Event()
        old.set()
