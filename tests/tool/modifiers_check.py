# SPDX-License-Identifier: MIT
"""Checks `quillmark modifiers` output: the JSON listing field by field, and
the text listing line by line against it.

    modifiers_check.py JSON_FILE TEXT_FILE ALL OFFERED PRESENT ABSENT

ALL is 1 when both were made with --all; OFFERED is the number of codes the
camera should offer; PRESENT and ABSENT are comma-separated codes, written
as the listing writes them ("#U", or "#JC(withheld)" for a row --all marks),
that must and must not be listed.
"""
import json
import sys

ROWS = 90
STATES = {"offered", "not on this camera", "withheld"}


def fail(message):
    print(message)
    sys.exit(1)


def unique_keys(pairs):
    keys = [k for k, _ in pairs]
    if len(set(keys)) != len(keys):
        fail(f"a key appears twice in {keys}")
    return dict(pairs)


def expect_keys(what, obj, keys):
    if not isinstance(obj, dict) or set(obj) != set(keys):
        fail(f"{what}: {obj!r} does not have exactly the fields {sorted(keys)}")


def main():
    json_file, text_file, all_rows, offered, present, absent = sys.argv[1:7]
    all_rows = all_rows == "1"
    offered = int(offered)
    with open(json_file, "rb") as f:
        listing = json.loads(f.read().decode("utf-8"), object_pairs_hook=unique_keys)
    with open(text_file, "rb") as f:
        text = f.read().decode("utf-8")

    expect_keys("listing", listing, {"offered", "rows", "groups"})
    if listing["rows"] != ROWS or type(listing["rows"]) is not int:
        fail(f"rows: {listing['rows']!r}, want {ROWS}")
    if listing["offered"] != offered or type(listing["offered"]) is not int:
        fail(f"offered: {listing['offered']!r}, want {offered}")

    shown, rows, counts, lines = [], set(), {s: 0 for s in STATES}, []
    last_group = -1
    for group in listing["groups"]:
        expect_keys("group", group, {"group", "theme", "codes"})
        number, theme, codes = group["group"], group["theme"], group["codes"]
        if type(number) is not int or number <= last_group or not theme or not codes:
            fail(f"group {number!r} ({theme!r}): out of order, without a theme or empty")
        last_group = number
        lines += ["", f"{number:2d} {theme}"]
        for row in codes:
            expect_keys("code", row, {"code", "takes_number", "shows", "state"})
            if type(row["takes_number"]) is not bool or not row["shows"] or row["state"] not in STATES:
                fail(f"code {row!r}: bad field")
            if not all_rows and row["state"] != "offered":
                fail(f"{row['code']} is listed as {row['state']} without --all")
            if (number, row["code"]) in rows:
                fail(f"{row['code']} is listed twice in group {number}")
            rows.add((number, row["code"]))
            counts[row["state"]] += 1
            state = row["state"]
            shown.append(row["code"] if state == "offered" else f"{row['code']}({state})")
            code = row["code"] + ("<n>" if row["takes_number"] else "")
            mark = "" if state == "offered" else f"  [{state}]"
            lines.append(f"   {code:<8} {row['shows']}{mark}")
    # No two codes with one description: each says what sets it apart.
    described = {}
    for group in listing["groups"]:
        for row in group["codes"]:
            other = described.setdefault(row["shows"], row["code"])
            if other != row["code"]:
                fail(f"{other} and {row['code']} have one description: {row['shows']!r}")
    if counts["offered"] != offered:
        fail(f"{counts['offered']} codes marked offered, the listing says {offered}")
    if all_rows and len(shown) != ROWS:
        fail(f"--all lists {len(shown)} rows, want {ROWS}")
    for code in filter(None, present.split(",")):
        if code not in shown:
            fail(f"{code} is not listed: {shown}")
    for code in filter(None, absent.split(",")):
        if code in shown:
            fail(f"{code} is listed")

    head = f"{offered} codes this camera can serve now"
    if all_rows:
        head += f"; {counts['not on this camera']} not on this camera; {counts['withheld']} withheld"
    head += f" ({ROWS} rows in the catalogue)."
    want = "\n".join([head, "<n>: the code is followed by a number, counting from 1 (#U1, #TC2)."]
                     + lines) + "\n"
    if text != want:
        got, expected = text.split("\n"), want.split("\n")
        for i, (a, b) in enumerate(zip(got, expected)):
            if a != b:
                fail(f"text line {i + 1}: {a!r}, want {b!r}")
        fail(f"text has {len(got)} lines, want {len(expected)}")
    print(f"{len(shown)} codes, {offered} offered")


if __name__ == "__main__":
    main()
