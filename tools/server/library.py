"""The sample library: the content description joined with the generated media.

Checksums, sizes and dates are always taken from the files themselves, so the
catalog can never announce something the server does not serve.
"""

import datetime
import hashlib
import json
import threading
from pathlib import Path

import generate

LANGUAGES = generate.LANGUAGES


def file_facts(path):
    """MD5 (32 lower-case hex digits), size in bytes and modification date (YYYY-MM-DD, UTC) of a file."""
    data = Path(path).read_bytes()
    stamp = Path(path).stat().st_mtime
    date = datetime.datetime.fromtimestamp(stamp, datetime.timezone.utc).strftime("%Y-%m-%d")
    return {"md5": hashlib.md5(data).hexdigest(), "size": len(data), "date": date}


def password_digest(password):
    """The digest a client sends for a password: MD5 of its UTF-8 bytes, lower-case hex."""
    return hashlib.md5(password.encode("utf-8")).hexdigest()


class Library:
    def __init__(self, content_dir, cache_dir=None, log=None):
        self.content_dir = Path(content_dir)
        self.cache = Path(cache_dir) if cache_dir else self.content_dir / "generated"
        self.manifest = generate.ensure_generated(self.content_dir, self.cache, log)
        self.content = json.loads((self.content_dir / "content.json").read_text(encoding="utf-8"))
        self._facts = {}
        self._facts_lock = threading.Lock()
        self._revision_lock = threading.Lock()
        self.movies = {}   # movie id -> {"course": course id, "lang": ..., "file": Path, facts of the manifest}
        for course in self.content["courses"]:
            for lang in LANGUAGES:
                for lesson in course["lessons"]:
                    for chapter in lesson["chapters"]:
                        mid = generate.movie_id(chapter, lang)
                        entry = dict(self.manifest["movies"][mid])
                        entry.update({"course": course["id"], "lang": lang, "file": self.cache / entry["file"]})
                        self.movies[mid] = entry
        for kind in ("covers", "credits", "partners"):
            for key, name in self.manifest[kind].items():
                self.facts(self.cache / name)
        self.facts(self.upgrade_file())

    def facts(self, path):
        """File facts, computed once per file and kept (generated files do not change while serving)."""
        path = Path(path)
        with self._facts_lock:
            known = self._facts.get(path)
        if known is None:
            known = file_facts(path)
            with self._facts_lock:
                self._facts[path] = known
        return known

    def courses(self):
        return self.content["courses"]

    def course(self, course_id):
        for course in self.content["courses"]:
            if course["id"] == course_id:
                return course
        return None

    def user_by_email(self, email):
        for user in self.content.get("users", []):
            if user["email"] == email:
                return user
        return None

    def owns(self, user, course_id):
        courses = user.get("courses", "*")
        return courses == "*" or course_id in courses

    def extra_file(self, kind, course_id, lang):
        """The generated cover, credits image or partners archive of a course, or None."""
        name = self.manifest[kind].get("%s-%s" % (course_id, lang))
        return self.cache / name if name else None

    def extra_by_digest(self, kind, course_id, digest):
        """The extra file of a course whose MD5 is digest, in any language, or None."""
        for lang in LANGUAGES:
            path = self.extra_file(kind, course_id, lang)
            if path is not None and self.facts(path)["md5"] == digest:
                return path
        return None

    def upgrade_file(self):
        return self.cache / self.manifest["upgrade"]

    def revision_file(self, mid, revision):
        """A changed copy of a chapter's movie (same pictures and sound, another tag), made on demand."""
        out = self.cache / "revisions" / ("%s-r%d.mp4" % (mid, revision))
        with self._revision_lock:
            if not out.is_file():
                self._make_revision(mid, revision, out)
        return out

    def _make_revision(self, mid, revision, out):
        out.parent.mkdir(parents=True, exist_ok=True)
        partial = out.with_suffix(".part.mp4")
        generate.run_tool(["ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", str(self.movies[mid]["file"]),
                           "-c", "copy", "-map_metadata", "-1", "-metadata", "comment=revision %d" % revision,
                           "-movflags", "+faststart", str(partial)])
        partial.replace(out)

    def describe(self):
        """Everything a test may want to know about the sample content, as plain data."""
        movies = {}
        for mid, entry in self.movies.items():
            facts = self.facts(entry["file"])
            movies[mid] = {"course": entry["course"], "lang": entry["lang"], "duration": entry["duration"],
                           "sentences": entry["sentences"], "transcript": entry["transcript"],
                           "file": str(entry["file"]), **facts}
        users = [{"id": u["id"], "email": u["email"], "name": u["name"], "password": u["password"],
                  "digest": password_digest(u["password"]), "courses": u.get("courses", "*")}
                 for u in self.content.get("users", [])]
        return {"movies": movies, "users": users, "courses": self.content["courses"]}
