# SPDX-License-Identifier: MIT
"""Where the README says each tool takes its options, held against the tools.

    option_order_test.py README QUILLMARK VAULTLINE

Each tool is given --version after an operand. quillmark, whose commands
take options and operands in any order, prints its version; vaultline,
which takes its options before a command's operands, takes it for a key
and finds no such group. The README's sentences that say options come "in
any order" may name only tools of the first kind, and each tool of the
second kind must be said to take its options before its operands.
"""
import os
import re
import subprocess
import sys
import tempfile


def anywhere(command, env):
    """True when the tool takes --version after an operand as the option."""
    run = subprocess.run(command + ["--version"], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    return run.returncode == 0 and run.stdout.startswith(os.path.basename(command[0]).encode())


def sentences(text):
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    return re.split(r"(?<=\.)\s+(?=[A-Z`])", re.sub(r"\s+", " ", text))


def main():
    readme, quillmark, vaultline = sys.argv[1:]
    with tempfile.TemporaryDirectory() as store:
        env = dict(os.environ, VAULTLINE_DIR=store)
        tools = {"quillmark": anywhere([quillmark, "expand", "#e"], env),
                 "vaultline": anywhere([vaultline, "get", "NO_SUCH_GROUP"], env)}
    said = sentences(open(readme, encoding="utf-8").read())
    failures = 0
    for name, any_order in sorted(tools.items()):
        print(f"{name}: options {'in any order' if any_order else 'before the operands'}")
        wrong = [s for s in said if "any order" in s and f"`{name}`" in s and not any_order]
        before = [s for s in said if f"`{name}`" in s and re.search(r"\bbefore\b.*\boperands\b", s)]
        if wrong:
            failures += 1
            print(f"FAIL the README says {name} takes options in any order:\n  " + "\n  ".join(wrong))
        if not any_order and not before:
            failures += 1
            print(f"FAIL the README does not say that {name} takes its options before its operands")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
