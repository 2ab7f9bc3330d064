# SPDX-License-Identifier: MIT
"""Checks `quillmark modifiers` output: the JSON listing field by field, and
the text listing line by line against it.

    modifiers_check.py JSON_FILE TEXT_FILE ALL OFFERED PRESENT ABSENT [EXAMPLES]

ALL is 1 when both were made with --all; OFFERED is the number of codes the
camera should offer; PRESENT and ABSENT are comma-separated codes, written
as the listing writes them ("#U", or "#JC(withheld)" for a row --all marks),
that must and must not be listed. EXAMPLES is "readme" when both were made
with --example and the README's context (--event Front --trigger M1/1
--window Entrance --video-source 1 --time 1234567890:250000, in UTC).
"""
import json
import sys

ROWS = 90
STATES = {"offered", "not on this camera", "withheld"}


# What codes give at the README's context; the rest need only be there.
README_EXAMPLES = {
    "%c": "Fri Feb 13 23:31:30 2009", "%D": "02/13/09", "%T": "23:31:30", "%H": "23",
    "%I": "11", "%k": "23", "%l": "11", "%d": "13", "%e": "13", "%b": "Feb", "%h": "Feb",
    "%f": "25", "%s": "1234567890", "%%": "%", "##": "#", "#e": "Front", "#t": "M1/1",
    "#w": "Entrance", "#v": "1", "#V": "01", "#s": "00001", "#S": "0000000001",
    "#TC": "0.0 ", "#u": "", "#op": "#op",
}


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
    examples = sys.argv[7:8] == ["readme"]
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
            expect_keys("code", row,
                        {"code", "takes_number", "shows", "state"} | ({"example"} if examples else set()))
            if examples:
                example = row["example"]
                if (example is None) != (row["state"] == "not on this camera"):
                    fail(f"{row['code']} ({row['state']}): example {example!r}")
                want = README_EXAMPLES.get(row["code"], example)
                if example != want:
                    fail(f"{row['code']} gives {example!r}, want {want!r}")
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
            gives = "" if row.get("example") is None else f' -> "{row["example"]}"'
            lines.append(f"   {code:<8} {row['shows']}{gives}{mark}")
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
    if examples and not all_rows and any(c in shown for c in ("#op",)):
        fail("a withheld code is listed")
    missing = [c for c in README_EXAMPLES if examples and all_rows and c not in
               {row["code"] for g in listing["groups"] for row in g["codes"]}]
    if missing:
        fail(f"no example for {missing}")
    print(f"{len(shown)} codes, {offered} offered" + (", with examples" if examples else ""))


if __name__ == "__main__":
    main()
