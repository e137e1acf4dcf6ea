#!/usr/bin/env python3
"""Runs the shell commands of the README's ```sh blocks as a newcomer would type them.

Each block runs as one bash script (set -e) in a scratch folder that looks like the source
tree: every top-level entry of the tree is linked there, and `build` and `build-release` both
lead to the build tree under test, so the README's relative paths work as written. The
registry, the drive root and the display are private to the run. What is left out, and why:
`make …` lines (the suite itself runs under make), the `P/lib` lines of the installed-tree
section (the install test builds against a real prefix), sessions on two machines (lines
prompted `A$ `, `B$ `: the remote activation test plays them in network namespaces), and the
web host's command, which
serves until stopped: it is started with its port changed to 0 and must print its address.
A comment `# prints X` (or a bare `# X` after kwcall/pide_clave) names the output expected.

usage: readme_commands_test.py SOURCE_DIR BUILD_DIR SANITIZED(0|1)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

source, build, sanitized = sys.argv[1], sys.argv[2], sys.argv[3] == "1"


def blocks(readme):
    """The text of every ```sh block, in order."""
    return re.findall(r"^```sh\n(.*?)^```", readme, flags=re.S | re.M)


def expectations(block):
    """Outputs named by trailing comments: '# prints 5', '# Acceso concedido', '# 5'."""
    found = []
    for line in block.splitlines():
        m = re.search(r"#\s*(?:prints\s+)?(\S[^#]*?)\s*$", line)
        if m and re.search(r"kwcall|pide_clave|print\(", line):
            found.append(m.group(1).split(",")[0].strip())
    return found


def main():
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        work = os.path.join(tmp, "tree")
        os.mkdir(work)
        for entry in os.listdir(source):
            if entry in ("build", "build-release") or entry.startswith("."):
                continue
            os.symlink(os.path.join(source, entry), os.path.join(work, entry))
        for name in ("build", "build-release"):
            os.symlink(build, os.path.join(work, name))
        os.mkdir(os.path.join(work, "fotos"))  # the folder the shell example renames
        shutil.copy(os.path.join(source, "docs/examples/tamano_example.cpp"), os.path.join(work, "app.cpp"))
        os.mkdir(os.path.join(tmp, "root"))
        env = dict(os.environ, KW_REGISTRY=os.path.join(tmp, "registry.reg"), KW_DRIVE_ROOT=os.path.join(tmp, "root"),
                   KW_DISPLAY="headless", KW_AUDIO="null", KW_MSGBOX="", KW_INPUT="", HOME=tmp)
        env.pop("LD_PRELOAD", None)
        sanitizer_env = {}
        if sanitized:
            runtimes = [subprocess.check_output(["gcc", f"-print-file-name={lib}"], text=True).strip()
                        for lib in ("libasan.so", "libubsan.so")]
            sanitizer_env = {"LD_PRELOAD": " ".join(runtimes), "ASAN_OPTIONS": "detect_leaks=0"}
        ran = 0
        for number, block in enumerate(blocks(readme), 1):
            script = block
            # A session on two machines (lines prompted "A$ ", "B$ ") runs in the remote
            # activation test, in network namespaces of its own, not here.
            if re.search(r"^\s*make\b", script, flags=re.M) or "P/lib" in script or re.search(r"^[A-Z]\$ ", script, flags=re.M):
                continue
            block_env = dict(env)
            if "python3" in script:
                block_env.update(sanitizer_env)
            if sanitized and re.search(r"^g\+\+", script, flags=re.M):
                script = re.sub(r"^g\+\+", "g++ -fsanitize=address,undefined", script, flags=re.M)
            if "kwhttpd --listen" in script:
                script = script.replace("127.0.0.1:8080", "127.0.0.1:0")
                script = script.replace("build/bin/kwhttpd --listen", "timeout -s INT 3 build/bin/kwhttpd --listen")
                script = f"{script.rstrip()} || [ $? = 124 ]"
            result = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", script], cwd=work, env=block_env,
                                    capture_output=True, text=True, timeout=120)
            ran += 1
            first = block.strip().splitlines()[0]
            if result.returncode != 0:
                failures.append(f"block {number} ({first}): exit {result.returncode}\n{result.stdout}{result.stderr}")
                continue
            if "kwhttpd --listen" in block and "kwhttpd: listening on http://127.0.0.1:" not in result.stdout:
                failures.append(f"block {number}: the web host did not say where it listens:\n{result.stdout}{result.stderr}")
            if "KW_ALIAS_MIBASE" in block and not os.path.getsize(os.path.join(work, "mibase.sqlite")):
                failures.append(f"block {number}: no sample database was made")
            lines = result.stdout.splitlines()
            for expected in expectations(block):
                if expected not in lines:
                    failures.append(f"block {number} ({first}): expected the line {expected!r}, got:\n{result.stdout}")
    for failure in failures:
        print("FAIL:", failure)
    print(f"README commands: {ran} blocks run, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
