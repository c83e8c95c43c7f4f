#!/usr/bin/env python3
"""Makes a download's README.txt from the user guide, so that the two never say different
things. The guide marks what goes into each README:

    <!-- readme: windows linux -->
    ...Markdown...
    <!-- /readme -->

This takes the marked parts for one download and turns their Markdown (headings, paragraphs,
lists, code, tables, links) into plain text wrapped at 78 columns; "<version>" becomes the
version.

    readme_from_guide.py GUIDE OUT --for windows|linux --title TITLE --version V
                         [--packages "p1 p2"] [--crlf]

--packages replaces the package names of the guide's "apt install" line by the build's own
list of what the program needs.
"""
import argparse
import re
import sys
import textwrap

WIDTH = 78
OPEN = re.compile(r"^<!--\s*readme:\s*([a-z ]+?)\s*-->\s*$")
CLOSE = re.compile(r"^<!--\s*/readme\s*-->\s*$")
PART_END = "\0"  # where a marked part ends: a paragraph ends there, a list may go on
LIST_ITEM = re.compile(r"^(\s*)([-*]|\d+\.)\s+(.*)$")


def marked_lines(guide, target):
    """The lines of the guide inside the markers that name `target`."""
    out, inside, open_at = [], None, 0
    for number, line in enumerate(guide.splitlines(), 1):
        m = OPEN.match(line)
        if m:
            if inside is not None:
                sys.exit("guide line %d: a readme marker inside the one of line %d" % (number, open_at))
            inside, open_at = target in m.group(1).split(), number
            continue
        if CLOSE.match(line):
            if inside is None:
                sys.exit("guide line %d: a closing readme marker without an opening one" % number)
            inside = None
            out.append(PART_END)
            continue
        if inside:
            out.append(line)
    if inside is not None:
        sys.exit("guide line %d: a readme marker that is never closed" % open_at)
    return out


def inline(text):
    """Markdown inline markup to plain text; code spans are kept as they stand."""
    parts = re.split(r"(`[^`]*`)", text)
    for i, part in enumerate(parts):
        if part.startswith("`") and part.endswith("`") and len(part) >= 2:
            parts[i] = part[1:-1]
            continue
        part = re.sub(r"\[([^\]]+)\]\(#[^)]*\)", r'"\1"', part)  # a link within the guide
        part = re.sub(r"\[([^\]]+)\]\(([^)]+)\)", r"\1 (\2)", part)
        part = re.sub(r"\*\*([^*]+)\*\*", r"\1", part)
        part = re.sub(r"(?<![\w*])\*([^*\s][^*]*)\*(?![\w*])", r"\1", part)
        parts[i] = part
    return "".join(parts)


def wrap(text, first, rest):
    return textwrap.fill(inline(text), WIDTH, initial_indent=first, subsequent_indent=rest,
                         break_long_words=False, break_on_hyphens=False)


def table(rows):
    """Rows of cells: aligned columns when they fit, the last one wrapped if need be; else one
    block per row."""
    header, body = rows[0], rows[1:]
    rows = [r + [""] * (len(header) - len(r)) for r in rows]
    header, body = rows[0], rows[1:]
    widths = [max(len(r[c]) for r in rows) for c in range(len(header))]
    lead = sum(widths[:-1]) + 2 * (len(widths) - 1)  # where the last column starts
    if lead + 24 <= WIDTH:
        lines = []
        for r in [header, ["-" * w for w in widths]] + body:
            start = "  ".join(r[c].ljust(widths[c]) for c in range(len(widths) - 1)) + "  "
            last = textwrap.wrap(r[-1], WIDTH - lead, break_long_words=False, break_on_hyphens=False) or [""]
            lines.append((start + last[0]).rstrip())
            lines.extend(" " * lead + more for more in last[1:])
        return lines
    lines = []
    for r in body:
        first = "%s %s" % (header[0], r[0]) if r[0].isdigit() else r[0]
        lines.append(wrap(first, "- ", "  "))
        for c in range(1, len(header)):
            if c < len(r) and r[c]:
                lines.append(wrap("%s: %s" % (header[c], r[c]), "    ", "      ") if header[c] else
                             wrap(r[c], "    ", "      "))
    return lines


def convert(lines):
    out = []
    para, item = [], None  # a paragraph's lines; a list item's (marker, lines)
    fence = None

    def flush():
        nonlocal para, item
        if para:
            out.append(wrap(" ".join(para), "", ""))
            out.append("")
            para = []
        if item is not None:
            marker, text = item
            out.append(wrap(" ".join(text), marker, " " * len(marker)))
            item = None

    i = 0
    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        if line == PART_END:
            following = next((l for l in lines[i + 1:] if l.strip() and l != PART_END), "")
            if para or not LIST_ITEM.match(following):
                flush()
                out.append("")
            i += 1
            continue
        if fence is not None:
            if stripped == "```":
                fence = None
                out.append("")
            else:
                out.append("    " + line)
            i += 1
            continue
        if stripped.startswith("```"):
            flush()
            if out and out[-1] != "":
                out.append("")
            fence = stripped
            i += 1
            continue
        if stripped.startswith("<!--") or stripped.startswith("!["):
            i += 1
            continue
        if not stripped:
            if item is None:
                flush()
            elif i + 1 < len(lines) and not lines[i + 1].startswith(" "):
                flush()
                out.append("")
            i += 1
            continue
        m = re.match(r"^(#{1,6})\s+(.*)$", line)
        if m:
            flush()
            title = inline(m.group(2))
            if out and out[-1] != "":
                out.append("")
            out.append(title)
            out.append(("-" if len(m.group(1)) <= 2 else "~") * len(title))
            out.append("")
            i += 1
            continue
        if stripped.startswith("|"):
            flush()
            rows = []
            while i < len(lines) and lines[i].strip().startswith("|"):
                cells = [inline(c.strip()) for c in lines[i].strip().strip("|").split("|")]
                if not all(re.fullmatch(r":?-+:?", c) for c in cells):
                    rows.append(cells)
                i += 1
            out.extend(table(rows))
            out.append("")
            continue
        # Code indented within a list item, or on its own.
        if line.startswith("      ") or (item is None and not para and line.startswith("    ")):
            inside = None  # the list item the code belongs to: its text goes on after the code
            if item is not None:
                marker, text = item
                if text:
                    out.append(wrap(" ".join(text), marker, " " * len(marker)))
                inside, item = " " * len(marker), None
            if out and out[-1] != "":
                out.append("")
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                if lines[i].strip():
                    out.append("    " + lines[i].strip() if not lines[i].startswith("      ")
                               else "    " + lines[i][6:])
                i += 1
            out.append("")
            if inside is not None and i < len(lines) and lines[i].startswith(" "):
                item = (inside, [])
            continue
        m = LIST_ITEM.match(line)
        if m and len(m.group(1)) < 2:
            flush()
            marker = "- " if m.group(2) in "-*" else m.group(2) + " "
            item = (marker, [m.group(3)])
            i += 1
            continue
        if item is not None:
            if line.startswith(" "):
                item[1].append(stripped)
            else:  # a paragraph straight after a list
                flush()
                out.append("")
                para.append(stripped)
            i += 1
            continue
        para.append(stripped)
        i += 1
    flush()
    text = "\n".join(out)
    return re.sub(r"\n{3,}", "\n\n", text).strip("\n") + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("guide")
    ap.add_argument("out")
    ap.add_argument("--for", dest="target", required=True, choices=("windows", "linux"))
    ap.add_argument("--title", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--packages")
    ap.add_argument("--crlf", action="store_true")
    a = ap.parse_args()
    with open(a.guide, encoding="utf-8") as f:
        guide = f.read()
    body = convert(marked_lines(guide, a.target)).replace("<version>", a.version)
    if a.packages:
        body, n = re.subn(r"(apt install) [a-z0-9.+ -]+$", r"\1 " + a.packages, body, flags=re.M)
        if n != 1:
            sys.exit("the guide's part for %s has %d apt install lines, not one" % (a.target, n))
    title = a.title.replace("<version>", a.version)
    text = "%s\n%s\n\n%s\n%s\n" % (title, "=" * len(title), body,
                                  "The whole user guide: docs/guide.md in the source, or on the home page.")
    if a.crlf:
        text = text.replace("\n", "\r\n")
    with open(a.out, "w", encoding="utf-8", newline="") as f:
        f.write(text)


if __name__ == "__main__":
    main()
