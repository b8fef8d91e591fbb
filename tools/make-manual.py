#!/usr/bin/env python3
"""Makes a manual PDF from its text source (Python standard library only).

    make-manual.py <source.txt> <output.pdf>

The source is plain text: the first line is the title, a line starting with
"# " is a section heading, a line starting with "- " is a list item, and blank
lines separate paragraphs. The PDF uses the reader's built-in Helvetica faces
with the Windows-1252 encoding, which covers English and Italian."""
import sys
import zlib

PAGE_WIDTH, PAGE_HEIGHT = 595, 842  # A4 in points
MARGIN = 62
STYLES = {  # font resource, size, leading, space before
    "title": ("F2", 20, 26, 0),
    "heading": ("F2", 13, 18, 10),
    "body": ("F1", 10.5, 14, 4),
}


def char_width(c):
    """A close estimate of a Helvetica glyph's width in thousandths of the size."""
    if c in "il.,;:'|!jI":
        return 260
    if c in "ftr()[]-\"/ ":
        return 320
    if c in "mwMW@%":
        return 860
    if c.isupper() or c in "&":
        return 690
    if c.isdigit():
        return 556
    return 556


def text_width(text, size):
    return sum(char_width(c) for c in text) * size / 1000.0


def wrap(text, size, width):
    lines, line = [], ""
    for word in text.split():
        candidate = word if not line else line + " " + word
        if line and text_width(candidate, size) > width:
            lines.append(line)
            line = word
        else:
            line = candidate
    if line:
        lines.append(line)
    return lines


def blocks(source):
    """(style, text, indent, bullet) for each paragraph of the source."""
    raw = source.splitlines()
    yield "title", raw[0].strip(), 0, False
    paragraph = []

    def flush():
        if paragraph:
            yield "body", " ".join(paragraph), 0, False
            paragraph.clear()

    for line in raw[1:]:
        stripped = line.strip()
        if not stripped:
            yield from flush()
        elif stripped.startswith("# "):
            yield from flush()
            yield "heading", stripped[2:], 0, False
        elif stripped.startswith("- "):
            yield from flush()
            yield "body", stripped[2:], 14, True
        elif paragraph or not line.startswith("  "):
            paragraph.append(stripped)
        else:
            # The continuation of a list item.
            yield "body", stripped, 14, False
    yield from flush()


def pdf_string(text):
    data = text.encode("cp1252")
    return b"(" + data.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)") + b")"


def layout(source):
    """The content streams of the pages."""
    pages, ops = [], []
    y = PAGE_HEIGHT - MARGIN
    previous_bullet_item = False

    for style, text, indent, bullet in blocks(source):
        font, size, leading, before = STYLES[style]
        # Items of one list follow each other closely.
        if indent and previous_bullet_item:
            before = 1
        previous_bullet_item = bool(indent)
        lines = wrap(text, size, PAGE_WIDTH - 2 * MARGIN - indent)
        needed = before + leading * min(len(lines), 2)
        if y - needed < MARGIN:
            pages.append(ops)
            ops, y = [], PAGE_HEIGHT - MARGIN
        else:
            y -= before
        for i, line in enumerate(lines):
            if y - leading < MARGIN:
                pages.append(ops)
                ops, y = [], PAGE_HEIGHT - MARGIN
            y -= leading
            if bullet and i == 0:
                ops.append(b"BT /F1 %g Tf %g %g Td (\x95) Tj ET" % (size, MARGIN + 3, y))
            ops.append(b"BT /%s %g Tf %g %g Td %s Tj ET" % (font.encode(), size, MARGIN + indent, y,
                                                            pdf_string(line)))
    pages.append(ops)
    return [b"\n".join(page) for page in pages]


def write_pdf(streams, title, path):
    objects = []  # bodies, numbered from 1

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    page_tree = add(None)
    regular = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    bold = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
    kids = []
    for stream in streams:
        packed = zlib.compress(stream, 9)
        content = add(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(packed) + packed +
                      b"\nendstream")
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R "
                        b"/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> >> >>" %
                        (page_tree, PAGE_WIDTH, PAGE_HEIGHT, content, regular, bold)))
    objects[page_tree - 1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % page_tree
    info = add(b"<< /Title %s /Producer (make-manual.py) >>" % pdf_string(title))

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R /Info %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, catalog, info, xref)

    temporary = path + ".part"
    with open(temporary, "wb") as f:
        f.write(out)
    import os
    os.replace(temporary, path)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        source = f.read()
    write_pdf(layout(source), source.splitlines()[0].strip(), sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
