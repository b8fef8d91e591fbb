"""The catalog documents: the full catalog of one language (anonymous or for a
signed-in user) and the transcript catalog that carries every chapter's spoken text."""

import datetime
import hmac
import re
import urllib.parse
import xml.etree.ElementTree as ET

import generate
import library as lib

PROGRAM_FILE_STEM = "Orvex Player "   # the blank is deliberate: clients must cope with it in "mac_app"
RESOLUTION = "320x240"


def to_bytes(root):
    return b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(root, encoding="utf-8", xml_declaration=False)


def simple_root(tag, **attributes):
    return to_bytes(ET.Element(tag, {k: str(v) for k, v in attributes.items()}))


def chapter_file(library, state, mid):
    """The file served for a movie id now, and the facts the catalog announces for it."""
    change = state.chapter(mid)
    path = library.movies[mid]["file"]
    revision = change.get("revision")
    if revision:
        path = library.revision_file(mid, revision)
    facts = dict(library.facts(path))
    if change.get("date") is not None:
        facts["date"] = change["date"]
    elif revision:
        # A changed file is announced as newer than the original, so clients see an update.
        original = datetime.date.fromisoformat(library.facts(library.movies[mid]["file"])["date"])
        facts["date"] = (original + datetime.timedelta(days=revision)).isoformat()
    for key in ("md5", "size"):
        if change.get(key) is not None:
            facts[key] = change[key]
    return path, facts


def extra_url(library, base, kind, course_id, lang):
    path = library.extra_file(kind, course_id, lang)
    if path is None:
        return None
    suffix = ".zip" if kind == "partners" else ".png"
    return "%sextras/%s/%s/%s%s" % (base, kind, urllib.parse.quote(course_id), library.facts(path)["md5"], suffix)


def course_url(base, course_id, lang):
    return "%scourse.php?%s" % (base, urllib.parse.urlencode({"id": course_id, "lang": lang}))


def upgrade_name(offer):
    return "%s%s.%s" % (PROGRAM_FILE_STEM, offer["version"], offer.get("extension") or "zip")


def _chapters(library, state, course, lesson, lang):
    """(movie id, chapter description, change) of the lesson's chapters still in the catalog."""
    for chapter in lesson["chapters"]:
        mid = generate.movie_id(chapter, lang)
        change = state.chapter(mid)
        if not change.get("remove"):
            yield mid, chapter, change


def catalog_document(library, state, base, lang, user, rule=None):
    root = ET.Element("catalog")
    if user is not None:
        root.set("userid", user["id"])
        # The name the catalog gives is the one the user signs in with, so a
        # client can send it back as it stands (refresh, home page).
        root.set("username", user["email"])
    root.set("baseurl", base + "movies/")
    root.set("homeurl", "%shome.php?lang=%s" % (base, lang))
    offer = state.upgrade()
    root.set("mac_version", offer["version"])
    root.set("mac_app", base + "upgrade/" + upgrade_name(offer))
    if not offer.get("omit_size"):
        size = offer.get("size")
        root.set("mac_app_size", str(size if size is not None else library.facts(library.upgrade_file())["size"]))
    if rule is not None and rule["kind"] == "cached":
        root.set("cached", "true")
        root.set("refreshtime", str(rule["refreshtime"]))
        if rule["bare"]:
            return to_bytes(root)

    for course in library.courses():
        owned = user is None or library.owns(user, course["id"])
        lessons = []
        for lesson in course["lessons"]:
            # A signed-in user sees the lessons of courses they lack, without chapters.
            chapters = list(_chapters(library, state, course, lesson, lang)) if owned else []
            lessons.append((lesson, chapters))
        duration = sum(library.movies[mid]["duration"] for _, chapters in lessons for mid, _, _ in chapters)
        texts = course[lang]
        element = ET.SubElement(root, "course", {
            "id": course["id"], "title": texts["title"], "description": texts["description"],
            "keywords": texts.get("keywords", ""), "duration": "%.1f" % duration, "resolution": RESOLUTION,
            "language": lang, "platform": "Linux", "url": course_url(base, course["id"], lang)})
        for kind, attribute in (("covers", "coverurl"), ("credits", "creditsurl"), ("partners", "partnersurl")):
            url = extra_url(library, base, kind, course["id"], lang)
            if url:
                element.set(attribute, url)
        for lesson, chapters in lessons:
            lesson_element = ET.SubElement(element, "lesson", {"title": lesson["title"][lang],
                                                                "order": str(lesson["order"])})
            for mid, chapter, change in chapters:
                movie = library.movies[mid]
                _, facts = chapter_file(library, state, mid)
                ET.SubElement(lesson_element, "chapter", {
                    "id": mid, "order": str(chapter["order"]),
                    "title": change.get("title") or chapter["title"][lang],
                    "description": chapter["speech"][lang][0], "duration": "%.2f" % movie["duration"],
                    "native_resolution": "%dx%d" % (movie["width"], movie["height"]),
                    "md5": facts["md5"], "size": str(facts["size"]), "date": facts["date"]})
    return to_bytes(root)


def transcript_document(library, state, languages, rule=None):
    """Every chapter with its spoken text and time marks, for the search index."""
    root = ET.Element("catalog")
    if rule is not None and rule["kind"] == "cached":
        root.set("cached", "true")
        root.set("refreshtime", str(rule["refreshtime"]))
    for lang in languages:
        for course in library.courses():
            element = ET.SubElement(root, "course", {"id": course["id"], "title": course[lang]["title"]})
            for lesson in course["lessons"]:
                lesson_element = ET.SubElement(element, "lesson", {"title": lesson["title"][lang],
                                                                    "order": str(lesson["order"])})
                for mid, chapter, change in _chapters(library, state, course, lesson, lang):
                    chapter_element = ET.SubElement(lesson_element, "chapter", {
                        "id": mid, "order": str(chapter["order"]),
                        "title": change.get("title") or chapter["title"][lang]})
                    ET.SubElement(chapter_element, "text").text = library.movies[mid]["transcript"]
    return to_bytes(root)


DIGEST = re.compile(r"[0-9a-f]{32}")


def user_for(library, username, digest):
    """The user whose e-mail and password digest these are, or None. Both are taken exactly as sent: the
    digest only as 32 lower-case hex digits, the e-mail as it is on record (no case folding, no blanks)."""
    user = library.user_by_email(username)
    if user is None or not DIGEST.fullmatch(digest):
        return None
    expected = lib.password_digest(user["password"]).encode("ascii")
    return user if hmac.compare_digest(expected, digest.encode("ascii")) else None
