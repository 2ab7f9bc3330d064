# SPDX-License-Identifier: MIT
"""Runs the examples of a README section as printed and compares their output.

    readme_examples.py README SECTION BIN_DIR...

An example is an indented line "$ COMMAND" followed by the indented lines it
prints (standard output and standard error together), up to the next
example or the end of the indented block; a line "..." stands for any lines.
Each command runs under sh in an empty folder, with BIN_DIRs first on PATH,
TZ=UTC and an empty status cache.
"""
import os
import re
import subprocess
import sys
import tempfile


def examples(readme, section):
    text = open(readme, encoding="utf-8").read()
    start = text.index(f"## {section}\n")
    end = text.find("\n## ", start + 1)
    lines = text[start:end if end != -1 else None].split("\n")
    found, current = [], None
    for line in lines:
        if line.startswith("    $ "):
            current = (line[6:], [])
            found.append(current)
        elif current is not None and line.startswith("    "):
            current[1].append(line[4:])
        else:
            current = None
    return found


def matches(output, expected):
    pattern = "".join("(?:.*\n)*" if line == "..." else re.escape(line + "\n") for line in expected)
    return re.fullmatch(pattern, output) is not None


def main():
    readme, section, *bins = sys.argv[1:]
    bins = [os.path.abspath(b) for b in bins]
    found = examples(readme, section)
    if not found:
        print(f"no examples in section {section!r}")
        return 1
    failures = 0
    for command, expected in found:
        with tempfile.TemporaryDirectory() as folder:
            env = dict(os.environ, TZ="UTC", VAULTLINE_DIR=os.path.join(folder, "cache"),
                       PATH=os.pathsep.join(bins + [os.environ.get("PATH", "")]))
            run = subprocess.run(["sh", "-c", command], cwd=folder, env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        output = run.stdout.decode("utf-8", "replace")
        if matches(output, expected):
            print(f"ok   $ {command}")
        else:
            failures += 1
            print(f"FAIL $ {command}\n--- printed\n{output}--- README\n" + "\n".join(expected))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
