#!/usr/bin/python3
"""Strict checks of saved HTML pages: every parse error the HTML5 parser
reports (html5lib), plus unclosed and misnested elements found with a tag
stack (html.parser), which html5lib silently repairs.

Usage: htmlcheck.py FILE...   Prints one line per problem; exit 1 if any.
"""
import sys
from html.parser import HTMLParser

import html5lib

VOID = {
    "area", "base", "br", "col", "embed", "hr", "img", "input", "link",
    "meta", "source", "track", "wbr",
}
# Elements whose end tag HTML lets a page leave out.
OPTIONAL_END = {"p", "li", "dt", "dd", "option", "tr", "td", "th", "thead", "tbody"}


class TagStack(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.problems = []

    def handle_starttag(self, tag, attrs):
        if tag in VOID:
            return
        names = [name for name, _ in attrs]
        for name in set(names):
            if names.count(name) > 1:
                self.problems.append(f"line {self.getpos()[0]}: <{tag}> repeats {name}")
        self.stack.append((tag, self.getpos()[0]))

    def handle_endtag(self, tag):
        if tag in VOID:
            self.problems.append(f"line {self.getpos()[0]}: end tag for void <{tag}>")
            return
        if not any(t == tag for t, _ in self.stack):
            self.problems.append(f"line {self.getpos()[0]}: stray </{tag}>")
            return
        while self.stack:
            open_tag, line = self.stack.pop()
            if open_tag == tag:
                return
            if open_tag not in OPTIONAL_END:
                self.problems.append(
                    f"line {self.getpos()[0]}: </{tag}> closes <{open_tag}> of line {line}"
                )

    def close(self):
        super().close()
        for tag, line in self.stack:
            if tag not in OPTIONAL_END:
                self.problems.append(f"line {line}: <{tag}> never closed")


def check(path):
    with open(path, "rb") as fh:
        data = fh.read()
    problems = []
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as err:
        return [f"not UTF-8: {err}"]
    parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("etree"))
    parser.parse(data, useChardet=False, override_encoding="utf-8")
    for pos, code, info in parser.errors:
        problems.append(f"line {pos[0]}: {code} {info or ''}".rstrip())
    stack = TagStack()
    stack.feed(text)
    stack.close()
    problems.extend(stack.problems)
    lower = text.lower()
    if not lower.lstrip().startswith("<!doctype html>"):
        problems.append("no <!DOCTYPE html> at the start")
    if "<html lang=" not in lower:
        problems.append("no lang on <html>")
    if 'name="viewport"' not in lower:
        problems.append("no viewport meta")
    return problems


def main(paths):
    bad = 0
    for path in paths:
        for problem in check(path):
            print(f"{path}: {problem}")
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
