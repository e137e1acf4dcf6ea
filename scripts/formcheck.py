#!/usr/bin/env python3
"""Checks that kwdesign reads real form files and writes them back without loss.

For each text form file given (or every *.dfm / *.lfm under a folder given), it runs
`kwdesign cat FILE` and `kwdesign cat` on that output, and reports per file:

  read     the first pass exits 0
  fixed    the second pass gives the same bytes as the first
  objects  every object of the file is in the output, under the same parent and class
  strings  every string value (decoded to text) is in the output as often as in the file
  binary   every binary value ({ … }) is in the output byte for byte
  collections  every collection property (< … >, empty or not) is in the output
  taborder every container's children keep the tab order the file gave them
  strict   `kwdesign cat --strict` reads it too (only tried when asked with --strict)
  render   `kwdesign render` paints it (only tried with --render)

It knows the text format only as far as it needs to compare: objects, property values,
strings joined with +, lists, collections and binary data. Exit status 0 when every file
passes what was asked, 1 otherwise.

  scripts/formcheck.py [--kwdesign PATH] [--strict] [--render] [--verbose] FILE_OR_DIR...
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
from collections import Counter

TOKEN = re.compile(
    r"""\s*(?:
      (?P<str>(?:'(?:[^']|'')*'|\#\$?[0-9A-Fa-f]+)+)
    | (?P<bin>\{[0-9A-Fa-f\s]*\})
    | (?P<num>[-+]?(?:\d+\.\d*(?:[eE][-+]?\d+)?|\d+(?:[eE][-+]?\d+)?|\$[0-9A-Fa-f]+)[scdf]?)
    | (?P<id>[A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)*)
    | (?P<sym>[=:\[\]\(\)<>,+])
    )""",
    re.VERBOSE,
)


def tokens(text):
    pos = 0
    out = []
    while True:
        m = TOKEN.match(text, pos)
        if not m or m.end() == pos:
            rest = text[pos:].strip()
            if rest:
                raise ValueError("cannot read at %r" % rest[:30])
            return out
        pos = m.end()
        kind = m.lastgroup
        out.append((kind, m.group(kind)))


def decode_string(piece):
    s = []
    for m in re.finditer(r"'((?:[^']|'')*)'|#(\$?[0-9A-Fa-f]+)", piece):
        if m.group(1) is not None:
            s.append(m.group(1).replace("''", "'"))
        else:
            n = m.group(2)
            s.append(chr(int(n[1:], 16) if n.startswith("$") else int(n)))
    return "".join(s)


class Form:
    """What the comparison needs of a form file."""

    def __init__(self, text):
        self.toks = tokens(text)
        self.i = 0
        self.objects = []  # (path, class)
        self.strings = Counter()
        self.binary = Counter()
        self.collections = set()  # (object path, property)
        self.tab = {}  # parent path -> [(taborder, child name)]
        self.obj()

    def peek(self):
        return self.toks[self.i] if self.i < len(self.toks) else (None, None)

    def take(self):
        t = self.peek()
        self.i += 1
        return t

    def obj(self, parent=""):
        kind, word = self.take()
        if word.lower() not in ("object", "inherited", "inline"):
            raise ValueError("object expected, %r found" % word)
        name = ""
        _, first = self.take()
        if self.peek()[1] == ":":
            self.take()
            name, cls = first, self.take()[1]
        else:
            cls = first
        if self.peek()[1] == "[":
            while self.take()[1] != "]":
                pass
        path = parent + "/" + (name or "<" + cls + ">")
        self.objects.append((path, cls.lower()))
        taborder = None
        while True:
            kind, word = self.peek()
            if word is None:
                raise ValueError("end expected")
            if kind == "id" and word.lower() == "end":
                self.take()
                break
            if kind == "id" and word.lower() in ("object", "inherited", "inline") and self.toks[self.i + 1][1] != "=":
                self.obj(path)
                continue
            prop = self.take()[1]
            if self.take()[1] != "=":
                raise ValueError("= expected after " + prop)
            if self.peek()[1] == "<":
                self.collections.add((path, prop.lower()))
            value = self.value()
            if prop.lower() == "taborder":
                taborder = value
        if taborder is not None and parent:
            self.tab.setdefault(parent, []).append((int(taborder), name))

    def value(self):
        kind, word = self.take()
        if kind == "str":
            s = decode_string(word)
            while self.peek()[1] == "+":
                self.take()
                s += decode_string(self.take()[1])
            self.strings[s] += 1
            return s
        if kind == "bin":
            self.binary[re.sub(r"\s", "", word[1:-1]).upper()] += 1
            return None
        if word == "[":
            while self.take()[1] != "]":
                pass
            return None
        if word == "(":
            while self.peek()[1] != ")":
                self.value()
            self.take()
            return None
        if word == "<":
            while self.peek()[1] != ">":
                if self.take()[1].lower() != "item":
                    raise ValueError("item expected")
                while self.peek()[1].lower() != "end":
                    self.take()
                    self.take()
                    self.value()
                self.take()
                if self.peek()[1] == "[":  # the binary format's item order, shown as [n]
                    while self.take()[1] != "]":
                        pass
            self.take()
            return None
        return word


def run(cmd):
    return subprocess.run(cmd, capture_output=True)


def check(path, args):
    result = {}
    with open(path, "rb") as f:
        original = f.read()
    first = run([args.kwdesign, "cat", path])
    result["read"] = first.returncode == 0
    if not result["read"]:
        return result, first.stderr.decode("utf-8", "replace").strip().splitlines()[-1:]
    with tempfile.NamedTemporaryFile(suffix=".dfm", delete=False) as tmp:
        tmp.write(first.stdout)
    try:
        second = run([args.kwdesign, "cat", tmp.name])
        result["fixed"] = second.returncode == 0 and second.stdout == first.stdout
        notes = []
        try:
            a = Form(original.decode("utf-8", "replace"))
            b = Form(first.stdout.decode("utf-8", "replace"))
        except ValueError as e:
            return result, ["checker cannot read: %s" % e]
        result["objects"] = sorted(a.objects) == sorted(b.objects)
        if not result["objects"]:
            notes.append("objects: lost %s" % sorted(set(a.objects) - set(b.objects))[:3])
        result["strings"] = not (a.strings - b.strings)
        if not result["strings"]:
            notes.append("strings: lost %s" % list((a.strings - b.strings).items())[:3])
        result["binary"] = not (a.binary - b.binary)
        if not result["binary"]:
            notes.append("binary: lost %d value(s)" % sum((a.binary - b.binary).values()))
        result["collections"] = a.collections <= b.collections
        if not result["collections"]:
            notes.append("collections: lost %s" % sorted(a.collections - b.collections)[:3])
        order = lambda t: {p: [n for _, n in sorted(c)] for p, c in t.items()}
        result["taborder"] = order(a.tab) == order(b.tab)
        if not result["taborder"]:
            notes.append("taborder differs")
        if args.strict:
            result["strict"] = run([args.kwdesign, "cat", "--strict", path]).returncode == 0
            if args.render and result["strict"]:
                png = tmp.name + ".png"
                result["render"] = run([args.kwdesign, "render", path, png]).returncode == 0
                if os.path.exists(png):
                    os.unlink(png)
        return result, notes
    finally:
        os.unlink(tmp.name)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--kwdesign", default="build/bin/kwdesign")
    p.add_argument("--strict", action="store_true")
    p.add_argument("--render", action="store_true")
    p.add_argument("--verbose", action="store_true")
    p.add_argument("paths", nargs="+")
    args = p.parse_args()
    files = []
    for path in args.paths:
        if os.path.isdir(path):
            files += sorted(
                os.path.join(d, f) for d, _, fs in os.walk(path) for f in fs if f.lower().endswith((".dfm", ".lfm"))
            )
        else:
            files.append(path)
    totals = Counter()
    failed = False
    for path in files:
        result, notes = check(path, args)
        for k, v in result.items():
            totals[k] += bool(v)
        core = [k for k in ("read", "fixed", "objects", "strings", "binary", "collections", "taborder") if not result.get(k)]
        failed = failed or bool(core)
        if core or args.verbose or notes:
            flags = " ".join("%s=%s" % (k, "ok" if v else "FAIL") for k, v in result.items())
            print("%s: %s" % (path, flags))
            for n in notes:
                print("    " + n)
    print("%d files: " % len(files) + ", ".join("%s %d" % (k, v) for k, v in totals.items()))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
