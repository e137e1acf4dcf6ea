#!/usr/bin/env python3
"""Checks that the arrows between the tree's parts point one way.

All platform headers share one include root, so the compiler accepts an include of any layer
from any other. This script reads each platform layer's allowed libraries from the DEPS of its
kw_platform_library() call (and, transitively, theirs) and reports every #include in a layer's
own sources (tests and benchmarks excepted) that reaches a layer it may not use. It also reports
a platform file that includes a deliverable's or a host's header, and a deliverable that
includes another deliverable's header (deliverables meet only through COM or HTTP).

Usage: check_layers.py [ROOT]. Prints one line per wrong arrow and exits 1 if there is any.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
PLATFORM = os.path.join(ROOT, "platform")
DELIVERABLES = ["widgetkit", "lockprompt", "estadistica", "tallyhost", "tallydispatch", "discpushhost",
                "clockpane", "folderwarden", "magazinesite", "greetingsite"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)
SOURCE_EXTS = (".h", ".hpp", ".cpp", ".cc", ".c")
SKIPPED_DIRS = {"tests", "bench", "fuzz"}
# A deliverable that builds another's unit into its own library, as its design says: the ActiveX
# round button carries its own copy of the package's round button.
SHARED_UNITS = {("discpushhost", "widgetkit/RoundButton.h")}
INCLUDED_FILE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_deps():
    """Maps each platform layer to the layers its CMakeLists.txt lets it link."""
    deps = {}
    for layer in sorted(os.listdir(PLATFORM)):
        cmake = os.path.join(PLATFORM, layer, "CMakeLists.txt")
        if not os.path.isfile(cmake):
            continue
        text = open(cmake, encoding="utf-8").read()
        found = set()
        for call in re.finditer(r"(?:kw_platform_library|target_link_libraries)\s*\(([^)]*)\)", text, re.S):
            found.update(m.group(1) for m in re.finditer(r"\bkw([a-z]+)\b", call.group(1)))
        found.discard(layer)
        deps[layer] = found
    return deps


def closure(deps):
    """Each layer with every layer below it, directly or not."""
    out = {}
    for layer in deps:
        seen, todo = set(), list(deps[layer])
        while todo:
            d = todo.pop()
            if d in seen or d not in deps:
                continue
            seen.add(d)
            todo.extend(deps[d])
        out[layer] = seen
    return out


def sources(top):
    for dirpath, dirnames, filenames in os.walk(top):
        dirnames[:] = [d for d in dirnames if d not in SKIPPED_DIRS]
        for f in filenames:
            if f.endswith(SOURCE_EXTS):
                yield os.path.join(dirpath, f)


def main():
    allowed = closure(layer_deps())
    hosts = set(os.listdir(os.path.join(ROOT, "hosts"))) if os.path.isdir(os.path.join(ROOT, "hosts")) else set()
    wrong = []
    for layer, below in allowed.items():
        for path in sources(os.path.join(PLATFORM, layer)):
            text = open(path, encoding="utf-8", errors="replace").read()
            for m in INCLUDE.finditer(text):
                target = m.group(1)
                line = text.count("\n", 0, m.start()) + 1
                where = f"{os.path.relpath(path, ROOT)}:{line}"
                if target in DELIVERABLES or target == "hosts" or target in hosts:
                    wrong.append(f"{where}: the platform includes {target}/")
                elif target in allowed and target != layer and target not in below:
                    wrong.append(f"{where}: {layer} may not use {target} (it may use: {', '.join(sorted(below)) or 'nothing'})")
    for d in DELIVERABLES:
        top = os.path.join(ROOT, d)
        if not os.path.isdir(top):
            continue
        for path in sources(top):
            text = open(path, encoding="utf-8", errors="replace").read()
            for m in INCLUDE.finditer(text):
                target = m.group(1)
                header = INCLUDED_FILE.match(text, m.start()).group(1)
                if target in DELIVERABLES and target != d and (d, header) not in SHARED_UNITS:
                    line = text.count("\n", 0, m.start()) + 1
                    wrong.append(f"{os.path.relpath(path, ROOT)}:{line}: {d} includes {target}/ (deliverables meet through COM or HTTP)")
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
