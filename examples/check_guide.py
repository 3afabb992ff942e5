#!/usr/bin/python3
"""Keeps the worked examples of a user guide true: runs each and compares its
output with what the guide prints.

In a guide (docs/*.md) a worked example is a line "<!-- example -->", then a
fenced block of shell commands, then a fenced block of the output they print.
The commands run with bash -e, in order, in one scratch folder per guide that
holds the source's top-level folders and files (as links) and "build" (the
build folder), as a user runs them from the top of the source; the files
they make stay in the scratch folder.  The output block must match the
whole output (standard output and standard error together), line by line,
trailing blanks aside, where

  - a line that is only "…" (U+2026, an ellipsis) stands for any number
    of lines, none included;
  - "…" inside a line stands for any text on that line.

usage: check_guide.py GUIDE.md SOURCE_DIR BUILD_DIR
       check_guide.py --self-test
Exit status 0 when every example of the guide runs and prints what it shows.
"""
import functools
import os
import re
import shutil
import subprocess
import sys
import tempfile

ELLIPSIS = "\u2026"
MARK = "<!-- example -->"


def line_pattern(expected):
    """A compiled pattern of one expected line: the ellipsis matches any text."""
    parts = expected.rstrip().split(ELLIPSIS)
    return re.compile("".join(re.escape(p) + ("(.*)" if i + 1 < len(parts) else "") for i, p in enumerate(parts)) + r"\Z")


def first_mismatch(expected, actual):
    """None when the actual lines match the expected ones, else the index of
    the expected line past which no match could be found."""
    expected = [e.rstrip() for e in expected]
    actual = [a.rstrip() for a in actual]
    patterns = [None if e == ELLIPSIS else line_pattern(e) for e in expected]
    furthest = [0]

    @functools.lru_cache(maxsize=None)
    def match(i, j):
        furthest[0] = max(furthest[0], i)
        if i == len(expected):
            return j == len(actual)
        if patterns[i] is None:
            return any(match(i + 1, k) for k in range(j, len(actual) + 1))
        return j < len(actual) and patterns[i].match(actual[j]) is not None and match(i + 1, j + 1)

    sys.setrecursionlimit(max(10000, 4 * (len(expected) + len(actual))))
    return None if match(0, 0) else furthest[0]


def examples(guide_text):
    """(line number, commands, expected output lines) of each marked example."""
    lines = guide_text.split("\n")
    found = []
    i = 0
    while i < len(lines):
        if lines[i].strip() != MARK:
            i += 1
            continue
        start = i + 1
        blocks = []
        j = i + 1
        while len(blocks) < 2 and j < len(lines):
            if lines[j].startswith("```"):
                end = j + 1
                while end < len(lines) and not lines[end].startswith("```"):
                    end += 1
                blocks.append(lines[j + 1:end])
                j = end + 1
            elif lines[j].strip() and blocks == []:
                raise ValueError("line %d: an example mark without a command block after it" % start)
            else:
                j += 1
        if len(blocks) < 2:
            raise ValueError("line %d: an example needs a command block and an output block" % start)
        found.append((start, "\n".join(blocks[0]) + "\n", blocks[1]))
        i = j
    return found


def run_guide(guide, source, build):
    text = open(guide, encoding="utf-8").read()
    cases = examples(text)
    if not cases:
        print("%s: no worked example marked %s" % (guide, MARK))
        return 1
    scratch = tempfile.mkdtemp(prefix="guide_")
    work = os.path.join(scratch, "work")
    os.makedirs(os.path.join(scratch, "tmp"))
    os.makedirs(os.path.join(scratch, "config"))
    os.makedirs(work)
    # The source's top folder as a user sees it, with the build under test as build/.
    for name in sorted(os.listdir(source)):
        if not name.startswith(".") and not name.startswith("build"):
            os.symlink(os.path.join(os.path.abspath(source), name), os.path.join(work, name))
    os.symlink(os.path.abspath(build), os.path.join(work, "build"))
    tag = "guide%d" % os.getpid()
    env = dict(os.environ, TMPDIR=os.path.join(scratch, "tmp"), XDG_CONFIG_HOME=os.path.join(scratch, "config"),
               ORVANE_MONITOR_TAG=tag, ORVANE_BUILD=os.path.abspath(build), OPENBLAS_NUM_THREADS="1")
    failed = 0
    try:
        for line, commands, expected in cases:
            run = subprocess.run(["bash", "-e", "-c", commands], cwd=work, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=900)
            actual = run.stdout.decode("utf-8", "replace").split("\n")
            if actual and actual[-1] == "":
                actual.pop()
            where = "%s:%d" % (guide, line)
            if run.returncode != 0:
                print("%s: the commands ended with status %d" % (where, run.returncode))
                failed = 1
            else:
                at = first_mismatch(expected, actual)
                if at is None:
                    print("%s: the example prints what the guide shows (%d lines)" % (where, len(actual)))
                    continue
                print("%s: the output does not match line %d of the output block: %r" %
                      (where, at + 1, expected[min(at, len(expected) - 1)]))
                failed = 1
            print("---- the commands printed:")
            print("\n".join(actual))
            print("----")
    finally:
        uid = os.getuid()
        for name in ("CALVERIN_MONITOR_BUFFER_V2", "CALVERIN_MONITOR_MUTEX_V2"):
            try:
                os.unlink("/dev/shm/%s.%d.%s" % (name, uid, tag))
            except OSError:
                pass
        shutil.rmtree(scratch, True)
    return failed


def self_test():
    E = ELLIPSIS
    cases = [
        (["a", "b"], ["a", "b"], None),
        (["a", "b"], ["a", "b", "c"], 2),             # output beyond the block
        (["a", E], ["a", "b", "c"], None),            # a gap at the end
        ([E, "c"], ["a", "b", "c"], None),            # a gap at the start
        (["a", E, "c"], ["a", "c"], None),            # a gap of no lines
        (["a", E, "c"], ["a", "x", "y", "c"], None),
        (["a", "c"], ["a", "x", "c"], 1),             # no gap: every line counts
        (["t " + E + " s"], ["t 0.04 s"], None),      # any text inside a line
        (["t " + E + " s"], ["t 0.04 m"], 0),
        (["x = 1.5"], ["x = 1.50"], 0),               # figures compare exactly
        (["x (1)"], ["x (1)   "], None),             # trailing blanks aside
        (["a.b"], ["aXb"], 0),                        # the rest is literal
        ([E, "b", E, "b"], ["b", "b"], None),
        ([E, "b", E, "b"], ["b"], 3),
    ]
    bad = 0
    for expected, actual, want in cases:
        got = first_mismatch(expected, actual)
        if got != want:
            print("self-test: %r against %r gave %r, wanted %r" % (expected, actual, got, want))
            bad = 1
    guide = "\n".join(["text", MARK, "", "```sh", "echo hi", "```", "", "```", "hi", "```", "more"])
    if examples(guide) != [(2, "echo hi\n", ["hi"])]:
        print("self-test: examples() read %r" % (examples(guide),))
        bad = 1
    try:
        examples("\n".join([MARK, "```sh", "echo hi", "```"]))
        print("self-test: an example without its output block was taken")
        bad = 1
    except ValueError:
        pass
    print("self-test: %s" % ("failed" if bad else "passed"))
    return bad


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) != 4:
        print(__doc__.split("\n\n")[-2], file=sys.stderr)
        sys.exit(2)
    sys.exit(run_guide(*sys.argv[1:]))
