#!/usr/bin/env python3
"""Makes the sample server's media from its content description.

Every chapter becomes a small playable movie (320x240 H.264 + AAC in MP4):
a coloured background with the course and chapter titles, a moving test
pattern, a clock and a caption of the sentence being spoken, and an
espeak-ng voice reading the chapter's sentences. Each sentence is spoken to
its own clip and measured, so the transcript's time marks sit where the
sentence is heard. Covers, credits images, partners archives and the upgrade
package are made here too.

Everything goes to a cache folder with a manifest; generation is skipped
while the manifest's stamp matches the content description and this file.
A lock file keeps several servers starting at once from generating together.
"""

import argparse
import concurrent.futures
import fcntl
import hashlib
import html
import json
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import wave
import zipfile
from pathlib import Path

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
LANGUAGES = ("it", "en")
WIDTH, HEIGHT = 320, 240
LEAD_IN = 0.6      # silence before the first sentence, seconds
GAP = 0.45         # silence between sentences
TAIL = 0.8         # silence after the last sentence
MANIFEST = "manifest.json"
ZIP_TIME = (2024, 1, 1, 0, 0, 0)  # fixed, so archives (and their MD5) do not change between runs

CREDITS_TEXT = {
    "en": ["Credits", "Voice: eSpeak NG", "Pictures and movies: FFmpeg", "Type: DejaVu fonts"],
    "it": ["Riconoscimenti", "Voce: eSpeak NG", "Immagini e filmati: FFmpeg", "Caratteri: DejaVu"],
}
PARTNERS_TEXT = {
    "en": ("Our partners", "This course was made with the help of", "Thank you for learning with us."),
    "it": ("I nostri partner", "Questo corso è stato realizzato con l'aiuto di", "Grazie per aver studiato con noi."),
}


def movie_id(chapter, lang):
    """The movie id of a chapter in one language: each language has its own spoken movie."""
    return "%s-%s" % (chapter["id"], lang)


def upgrade_package_name():
    return "package.zip"


def _stamp(content_file):
    digest = hashlib.sha256()
    digest.update(Path(content_file).read_bytes())
    digest.update(Path(__file__).read_bytes())
    return digest.hexdigest()


def run_tool(args):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (args[0], result.stderr.decode(errors="replace")[-2000:]))
    return result.stdout


def _filter_path(path):
    """A path as a filter option value: ':' , '\\' and quotes would need escaping, temp paths have none."""
    text = str(path)
    if any(c in text for c in ":\\'[],;"):
        raise RuntimeError("unsuitable path for a filter: " + text)
    return text


def _drawtext(textfile, font, size, colour, x, y, enable=None):
    parts = ["drawtext=fontfile=%s" % font, "textfile=%s" % _filter_path(textfile), "expansion=none",
             "fontsize=%d" % size, "fontcolor=%s" % colour, "x=%s" % x, "y=%s" % y, "line_spacing=3"]
    if enable:
        parts.append("enable='%s'" % enable)
    return ":".join(parts)


def _write_text(folder, name, text):
    path = Path(folder) / name
    path.write_text(text, encoding="utf-8")
    return path


def _speak(voice, text, out_wav):
    run_tool(["espeak-ng", "-v", voice, "-s", "150", "-w", str(out_wav), text])
    with wave.open(str(out_wav), "rb") as clip:
        return clip.getparams(), clip.readframes(clip.getnframes())


def _make_movie(course, lesson, chapter, lang, voice, out_file):
    """Speaks the sentences, assembles the sound track and encodes the movie. Returns its facts."""
    sentences = chapter["speech"][lang]
    with tempfile.TemporaryDirectory(prefix="orvex-gen-") as tmp:
        clips = []
        params = None
        for index, sentence in enumerate(sentences):
            clip_params, frames = _speak(voice, sentence, Path(tmp) / ("s%d.wav" % index))
            params = params or clip_params
            clips.append(frames)
        rate, width = params.framerate, params.sampwidth * params.nchannels

        def silence(seconds):
            return b"\0" * (int(round(seconds * rate)) * width)

        track = bytearray(silence(LEAD_IN))
        timings = []
        for index, frames in enumerate(clips):
            if index:
                track += silence(GAP)
            start = len(track) / width / rate
            track += frames
            timings.append({"text": sentences[index], "start": round(start, 3),
                            "end": round(len(track) / width / rate, 3)})
        track += silence(TAIL)
        duration = len(track) / width / rate
        speech_wav = Path(tmp) / "speech.wav"
        with wave.open(str(speech_wav), "wb") as out:
            out.setparams(params)
            out.writeframes(bytes(track))

        title_file = _write_text(tmp, "course.txt", course[lang]["title"])
        chapter_file = _write_text(tmp, "chapter.txt", "%d.%d  %s" % (lesson["order"], chapter["order"],
                                                                      chapter["title"][lang]))
        filters = ["[0:v][1:v]overlay=x=(W-w)/2:y=84",
                   _drawtext(title_file, FONT_BOLD, 17, "white", "(w-tw)/2", "14"),
                   _drawtext(chapter_file, FONT, 14, "white@0.85", "(w-tw)/2", "42"),
                   "drawtext=fontfile=%s:text='%%{pts\\:hms}':fontsize=11:fontcolor=yellow:x=w-tw-6:y=h-16" % FONT]
        for index, timing in enumerate(timings):
            caption = _write_text(tmp, "caption%d.txt" % index, "\n".join(textwrap.wrap(timing["text"], 36)))
            end = timings[index + 1]["start"] if index + 1 < len(timings) else duration
            filters.append(_drawtext(caption, FONT, 13, "white", "(w-tw)/2", "166",
                                     enable="between(t,%.3f,%.3f)" % (timing["start"], end)))
        partial = out_file.with_suffix(".part.mp4")
        run_tool(["ffmpeg", "-nostdin", "-y", "-loglevel", "error",
              "-f", "lavfi", "-i", "color=c=%s:s=%dx%d:r=25:d=%.3f" % (course["colour"], WIDTH, HEIGHT, duration),
              "-f", "lavfi", "-i", "testsrc2=s=96x72:r=25:d=%.3f" % duration,
              "-i", str(speech_wav),
              "-filter_complex", ",".join(filters) + "[v]", "-map", "[v]", "-map", "2:a",
              "-t", "%.3f" % duration,
              "-c:v", "libx264", "-preset", "veryfast", "-crf", "30", "-pix_fmt", "yuv420p",
              "-c:a", "aac", "-b:a", "48k", "-map_metadata", "-1", "-movflags", "+faststart",
              str(partial)])
        os.replace(partial, out_file)

    probed = run_tool(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", str(out_file)])
    # A mark before each sentence (whole seconds, never after its first word) and one where the voice
    # stops, so that the time of every word can be interpolated between two marks.
    marks = []
    for timing in timings:
        marks.append("%s %s" % (_mark(timing["start"]), timing["text"]))
    marks.append(_mark(timings[-1]["end"]))
    return {"duration": round(float(probed.decode().strip()), 2), "width": WIDTH, "height": HEIGHT,
            "sentences": timings, "transcript": " ".join(marks)}


def _mark(seconds):
    whole = int(seconds)
    return "[%d:%02d]" % (whole // 60, whole % 60)


def _make_picture(colour, lines, out_file, big_first=True):
    with tempfile.TemporaryDirectory(prefix="orvex-gen-") as tmp:
        filters = []
        y = 70
        for index, line in enumerate(lines):
            size = 30 if index == 0 and big_first else 18
            wrapped = "\n".join(textwrap.wrap(line, 26 if size == 30 else 40))
            text_file = _write_text(tmp, "line%d.txt" % index, wrapped)
            filters.append(_drawtext(text_file, FONT_BOLD if size == 30 else FONT, size, "white",
                                     "(w-tw)/2", str(y)))
            y += (size + 8) * (wrapped.count("\n") + 1) + 10
        partial = out_file.with_suffix(".part.png")
        run_tool(["ffmpeg", "-nostdin", "-y", "-loglevel", "error",
              "-f", "lavfi", "-i", "color=c=%s:s=480x270" % colour,
              "-vf", ",".join(filters), "-frames:v", "1", "-map_metadata", "-1", "-fflags", "+bitexact",
              "-flags", "+bitexact", str(partial)])
        os.replace(partial, out_file)


def _write_zip(out_file, entries):
    partial = out_file.with_suffix(".part.zip")
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in entries:
            archive.writestr(zipfile.ZipInfo(name, ZIP_TIME), data)
    os.replace(partial, out_file)


def _make_partners(course, lang, cover_file, out_file):
    title, intro, thanks = PARTNERS_TEXT[lang]
    page = ("<!DOCTYPE html>\n<html lang=\"%s\"><head><meta charset=\"utf-8\"><title>%s</title>\n"
            "<style>body{font-family:sans-serif;margin:2em;background:#f4f1ea;color:#222}"
            "img{max-width:240px;border-radius:6px}</style></head>\n<body>\n<h1>%s</h1>\n"
            "<p><img src=\"logo.png\" alt=\"\"></p>\n<p>%s <strong>%s</strong>.</p>\n<p>%s</p>\n</body></html>\n"
            % (lang, html.escape(title), html.escape(course[lang]["title"]), html.escape(intro),
               html.escape(course[lang].get("partner", "")), html.escape(thanks)))
    _write_zip(out_file, [("index.html", page.encode("utf-8")), ("logo.png", cover_file.read_bytes())])


def _make_upgrade(out_file):
    note = ("Orvex-Player sample upgrade package.\n"
            "The local catalog server offers this archive as a newer program version when a test asks it to.\n")
    _write_zip(out_file, [("Orvex-Player.mpkg", note.encode("utf-8"))])


def _generate_all(content, cache, log):
    for sub in ("movies", "covers", "credits", "partners", "upgrade", "revisions"):
        shutil.rmtree(cache / sub, ignore_errors=True)
        (cache / sub).mkdir(parents=True)
    manifest = {"movies": {}, "covers": {}, "credits": {}, "partners": {}}
    jobs = {}
    workers = max(2, min(8, os.cpu_count() or 2))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        pictures = []
        for course in content["courses"]:
            for lang in LANGUAGES:
                key = "%s-%s" % (course["id"], lang)
                cover = cache / "covers" / (key + ".png")
                credits = cache / "credits" / (key + ".png")
                pictures.append(pool.submit(_make_picture, course["colour"],
                                            [course[lang]["title"], course[lang]["description"]], cover))
                pictures.append(pool.submit(_make_picture, "0x303030",
                                            CREDITS_TEXT[lang][:1] + [course[lang]["title"]]
                                            + CREDITS_TEXT[lang][1:], credits))
                manifest["covers"][key] = "covers/" + cover.name
                manifest["credits"][key] = "credits/" + credits.name
                for lesson in course["lessons"]:
                    for chapter in lesson["chapters"]:
                        mid = movie_id(chapter, lang)
                        out = cache / "movies" / (mid + ".mp4")
                        jobs[mid] = (out, pool.submit(_make_movie, course, lesson, chapter, lang,
                                                      content["voices"][lang], out))
        for future in pictures:
            future.result()
        for mid, (out, future) in jobs.items():
            facts = future.result()
            facts["file"] = "movies/" + out.name
            manifest["movies"][mid] = facts
    for course in content["courses"]:
        if not course.get("partners"):
            continue
        for lang in LANGUAGES:
            key = "%s-%s" % (course["id"], lang)
            out = cache / "partners" / (key + ".zip")
            _make_partners(course, lang, cache / manifest["covers"][key], out)
            manifest["partners"][key] = "partners/" + out.name
    _make_upgrade(cache / "upgrade" / upgrade_package_name())
    manifest["upgrade"] = "upgrade/" + upgrade_package_name()
    log("generated %d movies" % len(jobs))
    return manifest


def ensure_generated(content_dir, cache_dir=None, log=None):
    """Returns the manifest of the media for content_dir, generating them first when out of date."""
    content_dir = Path(content_dir)
    cache = Path(cache_dir) if cache_dir else content_dir / "generated"
    log = log or (lambda text: print(text, file=sys.stderr, flush=True))
    content_file = content_dir / "content.json"
    cache.mkdir(parents=True, exist_ok=True)
    stamp = _stamp(content_file)
    with open(cache / ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        manifest_file = cache / MANIFEST
        if manifest_file.is_file():
            try:
                manifest = json.loads(manifest_file.read_text(encoding="utf-8"))
            except ValueError:
                manifest = {}
            if manifest.get("stamp") == stamp and _all_present(cache, manifest):
                return manifest
        log("generating sample media in %s ..." % cache)
        manifest_file.unlink(missing_ok=True)
        content = json.loads(content_file.read_text(encoding="utf-8"))
        manifest = _generate_all(content, cache, log)
        manifest["stamp"] = stamp
        partial = cache / (MANIFEST + ".part")
        partial.write_text(json.dumps(manifest, indent=1, ensure_ascii=False), encoding="utf-8")
        os.replace(partial, manifest_file)
        return manifest


def _all_present(cache, manifest):
    files = [facts["file"] for facts in manifest.get("movies", {}).values()]
    for kind in ("covers", "credits", "partners"):
        files += list(manifest.get(kind, {}).values())
    files.append(manifest.get("upgrade", ""))
    return all((cache / name).is_file() for name in files)


def main():
    parser = argparse.ArgumentParser(description="Generate the sample server's media (skipped when up to date).")
    parser.add_argument("--content", default=str(Path(__file__).resolve().parent / "content"))
    parser.add_argument("--cache", default=None, help="cache folder (default: CONTENT/generated)")
    args = parser.parse_args()
    manifest = ensure_generated(args.content, args.cache)
    print("%d movies ready" % len(manifest["movies"]))


if __name__ == "__main__":
    main()
