#!/usr/bin/env python3
"""Every command-line program follows the same conventions: --help prints its help (starting
with its usage) on standard output and exits 0, --version prints "NAME (Kestrelworks) VERSION"
and exits 0, and a wrong command line prints the usage on standard error and exits 2, with
nothing on standard output. Each has a manual page made from its --help text.

usage: tool_conventions_test.py BIN_DIR MAN_DIR VERSION
"""
import os
import subprocess
import sys

bin_dir, man_dir, version = sys.argv[1:4]
env = dict(os.environ, KW_DISPLAY="headless", KW_AUDIO="null", KW_MSGBOX="", KW_INPUT="")

# (program, a wrong command line for it)
TOOLS = [
    ("kwdesign", ["frobnicate"]),
    ("kwdesign", []),
    ("kwhttpd", ["--no-such-option"]),
    ("kwhttpd", []),                          # --mount is required
    ("kwhttpd", ["--listen", "127.0.0.1", "--mount", "/x=y.so"]),  # no port
    ("kwregsvr", ["--help-me"]),
    ("kwregsvr", []),
    ("kwcall", ["OnlyAProgId"]),
    ("kwshell", ["copy", "a"]),
    ("kwshell", []),
    ("kwshowcase", ["--no-such-option"]),
    ("kwshowcase", ["a", "b"]),
    ("kwcomd", ["--no-such-option"]),
    ("kwcomd", []),                           # no CA, certificate and key
]


def run(program, args):
    return subprocess.run([os.path.join(bin_dir, program)] + args, env=env, capture_output=True, text=True,
                          timeout=60, stdin=subprocess.DEVNULL)


def main():
    failures = []
    for program in sorted({t for t, _ in TOOLS}):
        r = run(program, ["--help"])
        if r.returncode != 0 or not r.stdout.startswith(f"usage: {program}") or r.stderr:
            failures.append(f"{program} --help: exit {r.returncode}, stdout {r.stdout[:80]!r}, stderr {r.stderr[:200]!r}")
        r = run(program, ["--version"])
        if r.returncode != 0 or r.stdout != f"{program} (Kestrelworks) {version}\n":
            failures.append(f"{program} --version: exit {r.returncode}, stdout {r.stdout!r}, stderr {r.stderr[:200]!r}")
        page = os.path.join(man_dir, f"{program}.1")
        if not os.path.exists(page) or f".TH {program.upper()} 1" not in open(page).read():
            failures.append(f"{program}: no manual page {page}")
    for program, args in TOOLS:
        r = run(program, args)
        if r.returncode != 2 or "usage: " + program not in r.stderr or r.stdout:
            failures.append(f"{program} {' '.join(args)}: exit {r.returncode}, stdout {r.stdout[:80]!r}, "
                            f"stderr {r.stderr[:200]!r}")
    for f in failures:
        print("FAIL:", f)
    print(f"{len(TOOLS)} wrong command lines and {len({t for t, _ in TOOLS})} programs checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
