# SPDX-License-Identifier: MIT
"""Compares a tool's JSON output with what it should be, field by field.

    json_check.py document|lines ACTUAL_FILE EXPECTED_JSON

ACTUAL_FILE holds the tool's standard output as bytes. It must be UTF-8
and, for "document", one JSON text; for "lines", one JSON text per line
(EXPECTED_JSON is then the list of them). Numbers, booleans and strings
are compared with their types (true is not 1), objects by their keys, and
no key may appear twice. The first difference is printed with its path.
"""
import json
import sys


def reject_constant(name):
    raise ValueError(f"{name} is not JSON")


def unique_keys(pairs):
    keys = [k for k, _ in pairs]
    for k in keys:
        if keys.count(k) > 1:
            raise ValueError(f"key {k!r} appears twice")
    return dict(pairs)


def parse(text):
    return json.loads(text, parse_constant=reject_constant, object_pairs_hook=unique_keys)


def difference(actual, expected, path="$"):
    if type(actual) is not type(expected):
        return f"{path}: {actual!r} ({type(actual).__name__}), want {expected!r}"
    if isinstance(expected, dict):
        if set(actual) != set(expected):
            return f"{path}: keys {sorted(actual)}, want {sorted(expected)}"
        for key in expected:
            found = difference(actual[key], expected[key], f"{path}.{key}")
            if found:
                return found
        return None
    if isinstance(expected, list):
        for i, (a, e) in enumerate(zip(actual, expected)):
            found = difference(a, e, f"{path}[{i}]")
            if found:
                return found
        if len(actual) != len(expected):
            return f"{path}: {len(actual)} items, want {len(expected)}"
        return None
    return None if actual == expected else f"{path}: {actual!r}, want {expected!r}"


def main():
    mode, actual_file, expected_text = sys.argv[1:4]
    with open(actual_file, "rb") as f:
        raw = f.read()
    try:
        text = raw.decode("utf-8")
        if mode == "document":
            actual = parse(text)
        else:
            if not text.endswith("\n"):
                raise ValueError("the output does not end with a line end")
            actual = [parse(line) for line in text[:-1].split("\n")] if text != "\n" else []
    except ValueError as error:  # UnicodeDecodeError and JSONDecodeError are ValueErrors
        print(f"not valid JSON output: {error}\n{raw!r}")
        return 1
    found = difference(actual, parse(expected_text))
    if found:
        print(found)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
