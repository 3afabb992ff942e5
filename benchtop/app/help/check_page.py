#!/usr/bin/python3
"""Reads a help page with python's html.parser: fails on a parser error, an
end tag that closes no open element, an element left open, or a page
without a title.  Usage: check_page.py PAGE"""
import html.parser
import sys

VOID = {"meta", "br", "hr", "img", "link", "input", "area", "base", "col", "embed", "source", "track", "wbr"}


class Checker(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.problems, self.title, self.in_title = [], [], "", False

    def handle_starttag(self, tag, attrs):
        if tag not in VOID:
            self.open.append(tag)
        self.in_title = tag == "title"

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.problems.append(f"line {self.getpos()[0]}: </{tag}> closes {self.open[-1:] or 'nothing'}")
        else:
            self.open.pop()
        self.in_title = False

    def handle_data(self, data):
        if self.in_title:
            self.title += data


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    checker = Checker()
    checker.feed(text)
    checker.close()
    if checker.open:
        checker.problems.append(f"left open: {checker.open}")
    if not checker.title.strip():
        checker.problems.append("no title")
    for p in checker.problems:
        print(p)
    return 1 if checker.problems else 0


if __name__ == "__main__":
    sys.exit(main())
