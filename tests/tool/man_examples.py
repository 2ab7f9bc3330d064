# SPDX-License-Identifier: MIT
"""Runs the examples of a manual page as the page shows them.

    man_examples.py --mandoc MANDOC --page PAGE --tool PROGRAM... [--lib DIR...]
                    [--camera-path PRODUCTION=BUILT...]

The page is rendered with mandoc -T ascii, and each display of its EXAMPLES
section that starts with "$ COMMAND" is one session: its commands (a line
ending in "\\" goes on in the next) run one after the other in one sh, in
an empty folder, and each must print the lines that follow it, up to the
next command ("..." stands for any lines). The session runs in a
pseudo-terminal, so that standard output and standard error come in the
order a terminal shows them, with TZ=UTC, an empty status cache, and the
tools (copied with the libraries in --lib, so that any user may run them)
first on PATH. Run as root, it runs as the unprivileged user 65534, as an
action program does, so that file permissions hold as the page says.

A folder camera/ in an example plays a copy of a camera's files, read with
--root camera: where the build's fixed paths are not the production ones
(--camera-path), the runner links the build's paths below camera/ to the
production paths that the page shows.
"""
import argparse
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile

from readme_examples import matches

NOBODY = 65534


def rendered(mandoc, page):
    text = subprocess.run([mandoc, "-T", "ascii", page], check=True,
                          stdout=subprocess.PIPE).stdout.decode("utf-8")
    return re.sub(".\b", "", text)


def sessions(text):
    """[[(command, [expected lines])...]...] of the EXAMPLES section."""
    lines = text.split("\n")
    start = lines.index("EXAMPLES") + 1
    found, session, indent = [], None, None
    for line in lines[start:]:
        if re.match(r"^[A-Z]", line):
            break
        m = re.match(r"^( *)\$ (.*)$", line)
        depth = len(line) - len(line.lstrip(" "))
        if m and (session is None or len(m.group(1)) == indent):
            if session is None:
                session, indent = [], len(m.group(1))
                found.append(session)
            session.append([m.group(2), []])
        elif session is not None and line.strip() and depth >= indent:
            command = session[-1]
            if command[0].endswith("\\") and not command[1]:
                command[0] += "\n" + line[indent:]
            else:
                command[1].append(line[indent:])
        else:
            session = None
    return found


def prepare(tools, libs):
    """A folder of copies of the tools and their libraries."""
    folder = tempfile.mkdtemp(prefix="man-examples-bin-")
    for path in tools:
        shutil.copy2(path, folder)
    for lib in libs:
        for name in os.listdir(lib):
            if re.match(r"^lib.*\.so(\.|$)", name):
                shutil.copy2(os.path.join(lib, name), folder, follow_symlinks=False)
    return folder


def give_away(folder):
    for base, dirs, files in os.walk(folder):
        for name in [base] + [os.path.join(base, n) for n in dirs + files]:
            os.chown(name, NOBODY, NOBODY, follow_symlinks=False)


def link_camera_paths(folder, camera_paths):
    for production, built in camera_paths:
        if production.rstrip("/") == built.rstrip("/"):
            continue
        link = os.path.join(folder, "camera", built.strip("/"))
        os.makedirs(os.path.dirname(link), exist_ok=True)
        os.symlink(os.path.join(folder, "camera", production.strip("/")), link)


def run_session(session, bin_dir, camera_paths):
    """What each command of the session printed, in a pseudo-terminal."""
    folder = tempfile.mkdtemp(prefix="man-examples-")
    try:
        link_camera_paths(folder, camera_paths)
        script = "".join(f"printf '\\036{i}\\036\\n'\n{command}\n"
                         for i, (command, _) in enumerate(session))
        env = {"PATH": os.pathsep.join([bin_dir, "/usr/bin", "/bin"]), "TZ": "UTC",
               "LANG": "C.UTF-8", "HOME": folder, "LD_LIBRARY_PATH": bin_dir,
               "VAULTLINE_DIR": os.path.join(folder, "no-cache")}
        user = {}
        if os.geteuid() == 0:
            give_away(folder)
            user = {"user": NOBODY, "group": NOBODY, "extra_groups": []}
        main, terminal = pty.openpty()
        shell = subprocess.Popen(["sh", "-c", script], cwd=folder, env=env, stdin=terminal,
                                 stdout=terminal, stderr=terminal, close_fds=True, **user)
        os.close(terminal)
        out = b""
        while True:
            try:
                chunk = os.read(main, 4096)
            except OSError:  # EIO: every writer has closed the terminal
                break
            if not chunk:
                break
            out += chunk
        os.close(main)
        shell.wait()
    finally:
        shutil.rmtree(folder)
    text = out.decode("utf-8", "replace").replace("\r\n", "\n")
    parts = re.split("\036[0-9]+\036\n", text)
    return parts[1:] if len(parts) == len(session) + 1 else None, text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mandoc", required=True)
    parser.add_argument("--page", required=True)
    parser.add_argument("--tool", action="append", required=True)
    parser.add_argument("--lib", action="append", default=[])
    parser.add_argument("--camera-path", action="append", default=[])
    args = parser.parse_args()
    camera_paths = [p.split("=", 1) for p in args.camera_path]
    found = sessions(rendered(args.mandoc, args.page))
    if not found:
        print(f"{args.page}: no examples")
        return 1
    bin_dir = prepare(args.tool, args.lib)
    failures = 0
    try:
        if os.geteuid() == 0:
            give_away(bin_dir)
        for session in found:
            outputs, text = run_session(session, bin_dir, camera_paths)
            if outputs is None:
                failures += 1
                print(f"FAIL the session of '$ {session[0][0]}' did not run through:\n{text}")
                continue
            for (command, expected), output in zip(session, outputs):
                if matches(output, expected):
                    print(f"ok   $ {command}")
                else:
                    failures += 1
                    print(f"FAIL $ {command}\n--- printed\n{output}--- page\n" + "\n".join(expected))
    finally:
        shutil.rmtree(bin_dir)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
