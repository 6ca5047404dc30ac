#!/usr/bin/env python3
"""Checks every relative link of README.md and docs/*.md: the file it names
exists and, where it names an anchor (#...), the target holds a heading of
that anchor. Prints one line per broken link and exits 1 if there is any.

Usage: check_links.py PROJECT_FOLDER
"""

import pathlib
import re
import sys

LINK = re.compile(r"(?<!\\)\[(?:[^\[\]]|\[[^\]]*\])*\]\(([^()\s]+)(?:\s+\"[^\"]*\")?\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")


def lines_outside_code(text):
    """The lines of a markdown text that are not inside fenced code blocks."""
    inside = False
    for line in text.splitlines():
        if FENCE.match(line):
            inside = not inside
            continue
        if not inside:
            yield line


def anchor(heading):
    """The anchor a heading gets on the usual markdown hosts: lower case,
    inline code marks and punctuation dropped, blanks made hyphens."""
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    seen = {}
    result = set()
    for line in lines_outside_code(path.read_text(encoding="utf-8")):
        match = HEADING.match(line)
        if not match:
            continue
        base = anchor(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else f"{base}-{count}")
    return result


def broken_links(path, cache):
    problems = []
    text = path.read_text(encoding="utf-8")
    inside = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            inside = not inside
            continue
        if inside:
            continue
        for target in LINK.findall(re.sub(r"`[^`]*`", "``", line)):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue  # http:, https:, mailto: ...
            name, _, fragment = target.partition("#")
            file = (path.parent / name).resolve() if name else path
            if not file.exists():
                problems.append(f"{path}:{number}: {target}: no file {name}")
                continue
            if fragment and file.suffix == ".md":
                if file not in cache:
                    cache[file] = anchors(file)
                if fragment not in cache[file]:
                    problems.append(f"{path}:{number}: {target}: no heading #{fragment} in {file.name}")
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1])
    files = [root / "README.md", *sorted((root / "docs").glob("*.md"))]
    cache = {}
    problems = [problem for path in files for problem in broken_links(path, cache)]
    for problem in problems:
        print(problem)
    print(f"{len(files)} files checked, {len(problems)} broken links", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
