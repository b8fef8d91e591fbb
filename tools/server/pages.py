"""The home page and the course pages that the program shows in its browser."""

import html
import re

import catalog
import generate

TEXTS = {
    "en": {"welcome": "Welcome to the Quillora tutorial library",
           "intro": "Pick a course in the tree on the left. Sign in to download its chapters.",
           "signed_in": "Signed in as %s.", "sign_in_failed": "Sign-in failed: the name or the password is wrong.",
           "updates": "New versions of these chapters are ready to download:",
           "program": "Program: %s", "user": "user id %s", "anonymous": "not signed in",
           "courses": "Courses", "lessons": "Lessons", "owned": "This course is in your library.",
           "not_owned": "Sign in with an account that holds this course to download its chapters.",
           "unknown_course": "There is no such course.", "back": "Home"},
    "it": {"welcome": "Benvenuti nella biblioteca di corsi Quillora",
           "intro": "Scegliete un corso nell'albero a sinistra. Accedete per scaricarne i capitoli.",
           "signed_in": "Accesso eseguito come %s.", "sign_in_failed": "Accesso non riuscito: nome o password errati.",
           "updates": "Sono disponibili nuove versioni di questi capitoli:",
           "program": "Programma: %s", "user": "utente %s", "anonymous": "accesso non eseguito",
           "courses": "Corsi", "lessons": "Lezioni", "owned": "Questo corso fa parte della vostra biblioteca.",
           "not_owned": "Accedete con un account che possiede questo corso per scaricarne i capitoli.",
           "unknown_course": "Questo corso non esiste.", "back": "Inizio"},
}
STYLE = ("body{font-family:DejaVu Sans,sans-serif;margin:1.5em 2em;background:#f7f7f4;color:#222}"
         "h1{font-size:1.5em}.note{padding:.6em 1em;border-radius:6px;background:#e3ecf7}"
         ".bad{background:#f7e0e0}.course{display:flex;gap:1em;margin:1em 0}"
         ".course img{width:160px;border-radius:4px}footer{margin-top:2em;color:#777;font-size:.8em}")


def program_identity(headers):
    """(program text, user id) from the program's identifying header, the only place the program puts them."""
    value = headers.get("X-Orvex-Customuseragent") or ""
    match = re.search(r"UID=(\S+)", value)
    if match:
        return value.strip(), match.group(1)
    return None, None


def _page(lang, title, body, headers):
    texts = TEXTS[lang]
    program, uid = program_identity(headers)
    footer = texts["program"] % html.escape(program) if program else ""
    if uid is not None:
        footer += " &mdash; " + (texts["user"] % html.escape(uid) if uid != "0" else texts["anonymous"])
    return ("<!DOCTYPE html>\n<html lang=\"%s\"><head><meta charset=\"utf-8\"><title>%s</title>"
            "<style>%s</style></head>\n<body>\n%s\n<footer>%s</footer>\n</body></html>\n"
            % (lang, html.escape(title), STYLE, body, footer)).encode("utf-8")


def home_page(library, base, lang, params, headers):
    texts = TEXTS[lang]
    parts = ["<h1>%s</h1>" % html.escape(texts["welcome"]), "<p>%s</p>" % html.escape(texts["intro"])]
    if params.get("loginbutton") == "1":
        # Signed in exactly as at catalog.php: the catalog's user name and "$$" + the digest.
        password = params.get("password", "")
        user = catalog.user_for(library, params.get("username", ""), password[2:]) \
            if password.startswith("$$") else None
        if user is not None:
            parts.append("<p class=\"note\">%s</p>" % html.escape(texts["signed_in"] % user["name"]))
        else:
            parts.append("<p class=\"note bad\">%s</p>" % html.escape(texts["sign_in_failed"]))
    wanted = [mid for mid in params.get("needupdate", "").split(",") if mid]
    if wanted:
        items = "".join("<li>%s</li>" % html.escape(_chapter_title(library, mid)) for mid in wanted)
        parts.append("<div class=\"note\"><p>%s</p><ul>%s</ul></div>" % (html.escape(texts["updates"]), items))
    parts.append("<h2>%s</h2>" % html.escape(texts["courses"]))
    for course in library.courses():
        cover = catalog.extra_url(library, base, "covers", course["id"], lang)
        parts.append("<div class=\"course\">%s<div><h3><a href=\"%s\">%s</a></h3><p>%s</p></div></div>" % (
            "<img src=\"%s\" alt=\"\">" % html.escape(cover) if cover else "",
            html.escape(catalog.course_url(base, course["id"], lang)), html.escape(course[lang]["title"]),
            html.escape(course[lang]["description"])))
    return _page(lang, texts["welcome"], "\n".join(parts), headers)


def _chapter_title(library, mid):
    movie = library.movies.get(mid)
    if movie is None:
        return mid
    course = library.course(movie["course"])
    for lesson in course["lessons"]:
        for chapter in lesson["chapters"]:
            if generate.movie_id(chapter, movie["lang"]) == mid:
                return "%s: %s" % (course[movie["lang"]]["title"], chapter["title"][movie["lang"]])
    return mid


def course_page(library, base, lang, course_id, headers):
    """The page of a course, or None when there is no such course."""
    texts = TEXTS[lang]
    course = library.course(course_id)
    if course is None:
        return None
    _, uid = program_identity(headers)
    user = next((u for u in library.content.get("users", []) if u["id"] == uid), None)
    cover = catalog.extra_url(library, base, "covers", course["id"], lang)
    parts = ["<p><a href=\"%shome.php?lang=%s\">%s</a></p>" % (html.escape(base), lang, html.escape(texts["back"])),
             "<h1>%s</h1>" % html.escape(course[lang]["title"])]
    if cover:
        parts.append("<p><img src=\"%s\" alt=\"\" style=\"width:320px\"></p>" % html.escape(cover))
    parts.append("<p>%s</p>" % html.escape(course[lang]["description"]))
    owned = user is not None and library.owns(user, course["id"])
    parts.append("<p class=\"note\">%s</p>" % html.escape(texts["owned"] if owned else texts["not_owned"]))
    parts.append("<h2>%s</h2><ol>" % html.escape(texts["lessons"]))
    for lesson in course["lessons"]:
        chapters = "".join("<li>%s</li>" % html.escape(chapter["title"][lang]) for chapter in lesson["chapters"])
        parts.append("<li>%s<ol>%s</ol></li>" % (html.escape(lesson["title"][lang]), chapters))
    parts.append("</ol>")
    return _page(lang, course[lang]["title"], "\n".join(parts), headers)


def not_found_page(lang, headers):
    return _page(lang, "404", "<h1>404</h1><p>%s</p>" % html.escape(TEXTS[lang]["unknown_course"]), headers)
