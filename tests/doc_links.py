#!/usr/bin/env python3
"""Every relative link and image of the given Markdown files leads to a file that exists, and
every #anchor to a heading of its target, as GitHub makes a heading's anchor: lower case,
each space a '-', punctuation other than '-' and '_' dropped, letters of any script kept, a
repeated heading numbered -1, -2. Web addresses are not fetched (the tests run offline).

    doc_links.py [--inside DIR] FILE.md...

With --inside, a link from a file in DIR must stay in DIR: the package installs docs/ as
/usr/share/doc/co2tool, where nothing outside it is.
Prints each broken link with its file and line, and exits 1 when there is one."""
import os
import re
import sys
import urllib.parse

LINK = re.compile(r'!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*<?([^()\s>]+)>?(?:\s+"[^"]*")?\s*\)')
REFERENCE = re.compile(r'^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+"[^"]*")?\s*$')
HEADING = re.compile(r'^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$')
INLINE_CODE = re.compile(r'(`+)(.+?)\1')


def prose_lines(path):
    """(number, line) of each line outside code blocks, fenced or indented."""
    fence = None
    previous_blank, previous_code = True, False
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            stripped = line.lstrip()
            if fence:
                if stripped.startswith(fence):
                    fence = None
                continue
            if stripped.startswith('```') or stripped.startswith('~~~'):
                fence = stripped[:3]
                continue
            indented = line.startswith('    ') and stripped != ''
            if indented and (previous_blank or previous_code):
                previous_code, previous_blank = True, False
                continue
            previous_code = False
            previous_blank = stripped == ''
            yield number, line


def slug(heading):
    text = re.sub(r'!?\[([^\]]*)\]\([^)]*\)', r'\1', heading)   # a link's text only
    text = re.sub(r'<[^>]+>', '', text).strip().lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


_anchors = {}


def anchors(path):
    if path not in _anchors:
        seen, found = {}, set()
        for _, line in prose_lines(path):
            m = HEADING.match(line)
            if not m:
                continue
            base = slug(m.group(2))
            n = seen.get(base, 0)
            seen[base] = n + 1
            found.add(base if n == 0 else f'{base}-{n}')
        _anchors[path] = found
    return _anchors[path]


def targets(path):
    for number, line in prose_lines(path):
        m = REFERENCE.match(line)
        if m:
            yield number, m.group(1)
            continue
        for m in LINK.finditer(INLINE_CODE.sub('', line)):
            yield number, m.group(1)


def main(argv):
    inside = None
    if len(argv) > 1 and argv[0] == '--inside':
        inside, argv = os.path.realpath(argv[1]), argv[2:]
    broken = 0
    checked = 0
    for path in argv:
        here = os.path.dirname(os.path.abspath(path))
        for number, target in targets(path):
            if re.match(r'^[a-z][a-z0-9+.-]*:', target, re.I):   # http:, https:, mailto:
                continue
            checked += 1
            file_part, _, anchor = target.partition('#')
            file_part = urllib.parse.unquote(file_part)
            goal = os.path.normpath(os.path.join(here, file_part)) if file_part else os.path.abspath(path)
            problem = None
            if not os.path.exists(goal):
                problem = 'no such file'
            elif inside and os.path.realpath(here).startswith(inside) \
                    and not (os.path.realpath(goal) + os.sep).startswith(inside + os.sep):
                problem = f'leaves {os.path.relpath(inside)}/, which is installed without what is around it'
            elif anchor:
                if not goal.endswith('.md') or os.path.isdir(goal):
                    problem = f'#{anchor} on a file that is not Markdown'
                elif urllib.parse.unquote(anchor) not in anchors(goal):
                    problem = f'no heading #{anchor} in {os.path.relpath(goal)}'
            if problem:
                print(f'{path}:{number}: {target}: {problem}')
                broken += 1
    print(f'{checked} links checked in {len(argv)} files, {broken} broken')
    return 1 if broken else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
