#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""quillmark.cgi run as a web server runs it: a table of requests (method and
query) and the answers they must get (status line, headers, JSON).

    cgi_test.py --cgi PATH --sequence-dir DIR --maximum-dir DIR [--emulator 'qemu-mipsel -L ...']
"""
import argparse
import json
import os
import shlex
import subprocess
import sys
import tempfile

REQUIRED_HEADERS = {
    "Content-Type": "application/json",
    "Cache-Control": "no-store",
    "X-Content-Type-Options": "nosniff",
}

failures = []


def fail(name, message):
    failures.append(f"{name}: {message}")
    print(f"FAIL {name}: {message}")


def run(args, method, query, extra_env=None, wrapper=()):
    env = {
        "GATEWAY_INTERFACE": "CGI/1.1",
        "REQUEST_METHOD": method,
        "QUERY_STRING": query,
        "SERVER_PROTOCOL": "HTTP/1.1",
        "TZ": "UTC",
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "VAULTLINE_DIR": args.vaultline_dir,
    }
    env.update(extra_env or {})
    done = subprocess.run(list(wrapper) + args.emulator + [args.cgi], env=env, capture_output=True,
                          timeout=60)
    return done.returncode, done.stdout


def split_answer(raw):
    """(status, reason, headers, body) of a CGI answer; headers end at CRLF CRLF."""
    head, sep, body = raw.partition(b"\r\n\r\n")
    if not sep:
        raise ValueError("no blank line after the headers")
    headers = {}
    for line in head.decode("ascii").split("\r\n"):
        name, colon, value = line.partition(": ")
        if not colon or name in headers:
            raise ValueError(f"bad or repeated header line {line!r}")
        headers[name] = value
    status, _, reason = headers.pop("Status", "").partition(" ")
    return int(status), reason, headers, body


def dig(value, path):
    """value at a path such as 'pieces.1.kind'."""
    for key in path.split("."):
        value = value[int(key)] if isinstance(value, list) else value[key]
    return value


def strict_json(text):
    """JSON as RFC 8259 has it: no NaN or Infinity, no key twice."""
    def no_constant(name):
        raise ValueError(f"{name} is not JSON")

    def unique_keys(pairs):
        keys = [k for k, _ in pairs]
        if len(set(keys)) != len(keys):
            raise ValueError(f"a key appears twice in {keys}")
        return dict(pairs)

    return json.loads(text, parse_constant=no_constant, object_pairs_hook=unique_keys)


def check_answer(args, name, method, query, status, expect, extra_env=None, wrapper=()):
    """Runs one request; expect maps paths in the JSON to values, or 'error' to a
    text the error message must hold. Returns the parsed JSON."""
    code, raw = run(args, method, query, extra_env, wrapper)
    if code != 0:
        fail(name, f"exit status {code}")
        return None
    try:
        got_status, reason, headers, body = split_answer(raw)
    except ValueError as e:
        fail(name, f"{e}: {raw[:200]!r}")
        return None
    if got_status != status:
        fail(name, f"status {got_status} {reason}, expected {status}: {body[:300]!r}")
    for header, value in REQUIRED_HEADERS.items():
        if headers.get(header) != value:
            fail(name, f"header {header}: {headers.get(header)!r}")
    if (status == 405) != ("Allow" in headers) or headers.get("Allow", "GET, HEAD") != "GET, HEAD":
        fail(name, f"Allow header: {headers.get('Allow')!r}")
    length = headers.get("Content-Length", "")
    if not length.isdigit() or (method != "HEAD" and int(length) != len(body)):
        fail(name, f"Content-Length {length!r} for a body of {len(body)} bytes")
    if method == "HEAD":
        if body:
            fail(name, "HEAD answered with a body")
        return None
    try:
        answer = strict_json(body.decode("utf-8", errors="strict"))
    except ValueError as e:  # UnicodeDecodeError and JSONDecodeError are ValueErrors
        fail(name, f"not JSON in UTF-8: {e}: {body[:300]!r}")
        return None
    for path, value in expect.items():
        if path == "error":
            message = answer.get("error")
            if not set(answer) <= {"error", "parameter"} or not isinstance(message, str) \
                    or value not in message:
                fail(name, f"expected an error holding {value!r}, got {answer!r}")
            if answer.get("parameter") != expect.get("parameter"):
                fail(name, f"parameter {answer.get('parameter')!r}, expected "
                           f"{expect.get('parameter')!r}")
            continue
        if path == "parameter":
            continue
        try:
            got = dig(answer, path)
        except (KeyError, IndexError, TypeError):
            fail(name, f"no {path} in {json.dumps(answer)[:300]}")
            continue
        if got != value:
            fail(name, f"{path} = {got!r}, expected {value!r}")
    return answer


TYPICAL = "op=preview&template=%23e_%25Y%25m%25d_%25H%25M%25S_%25f_%23s.jpg&time=1234567890:250000"

# (name, method, query, status, expectations)
CASES = [
    ("typical template", "GET", TYPICAL + "&event=Front", 200, {
        "name": "Front_20090213_233130_25_00001.jpg", "result": 34, "fits": True, "size": 256,
        "next": ["Front_20090213_233130_25_00002.jpg", "Front_20090213_233130_25_00003.jpg",
                 "Front_20090213_233130_25_00004.jpg"],
        "pieces.0.kind": "code", "pieces.0.code": "#e", "pieces.0.shows": "the event name",
        "pieces.0.start": 0, "pieces.0.end": 2, "pieces.2.kind": "strftime",
        "pieces.10.code": "%f", "pieces.13.code": ".jpg", "pieces.13.kind": "literal",
        "pieces.13.start": 22, "pieces.13.end": 26, "longest.unbounded": True}),
    ("context values", "GET",
     "op=preview&template=%23e%7C%23t%7C%23w%7C%23v%7C%23V%7C%23u&event=Gate&trigger=M1%2F1"
     "&window=Entrance+Door&video_source=2&user_string=x%22y%5Cz", 200,
     {"name": 'Gate|M1/1|Entrance Door|2|02|x"y\\z', "fits": True}),
    # Offsets in UTF-16 units: "ä" is one, the emoji two.
    ("positions in UTF-16 units", "GET", "op=preview&template=%C3%A4%F0%9F%98%80%23q_&time=0", 200, {
        "pieces.0.kind": "literal", "pieces.0.start": 0, "pieces.0.end": 3,
        "pieces.1.kind": "copied", "pieces.1.code": "#q", "pieces.1.start": 3, "pieces.1.end": 5,
        "warnings.0.start": 3, "warnings.0.end": 5, "name": "ä😀#q_"}),
    # Each message with its severity and every place it is about, in UTF-16
    # units: one note for #e twice, an error for #q.
    ("severities and merged places", "GET",
     "op=preview&template=%F0%9F%98%80%23e%23e%23q&time=0", 200, {
         "warnings.0.severity": "note", "warnings.0.start": 2, "warnings.0.end": 4,
         "warnings.0.positions": [{"start": 2, "end": 4}, {"start": 4, "end": 6}],
         "warnings.1.severity": "error", "warnings.1.positions": [{"start": 6, "end": 8}]}),
    # "#TC" and the first byte of "Ä": the piece ends inside it, which is
    # given at its start; the invalid byte is escaped.
    ("#TC and a split character", "GET", "op=preview&template=%23TC%C3%84&time=0", 200, {
        "pieces.0.code": "#TC\u00c3", "pieces.0.start": 0, "pieces.0.end": 3,
        "pieces.0.splits_character": True, "pieces.1.start": 3, "pieces.1.end": 4,
        "pieces.1.splits_character": True, "warnings.0.start": 0, "warnings.0.end": 3}),
    # The expander cut the name inside "Ä": the answer is still JSON.
    ("a name cut inside a character", "GET", "op=preview&template=%C3%84%C3%84&size=3", 200, {
        "name": "\u00c3", "result": 0, "fits": False, "size": 3}),
    ("does not fit", "GET", TYPICAL + "&event=Front&size=16", 200, {
        "result": 0, "fits": False, "size": 16}),
    ("empty name fits", "GET", "op=preview&template=%23e&size=1", 200, {
        "name": "", "result": 0, "fits": True}),
    ("size 0 holds nothing", "GET", "op=preview&template=x&size=0", 200, {
        "name": "", "result": 0, "fits": False}),
    ("size warning only when asked", "GET", "op=preview&template=abcdef&size=4", 200, {
        "warnings.0.start": 0, "warnings.0.end": 0}),
    ("withheld and unknown codes", "GET", "op=preview&template=%23op%23JC&time=0", 200, {
        "name": "#opC", "pieces.0.kind": "copied", "pieces.0.end": 2,
        "warnings.0.start": 0, "warnings.0.end": 3, "pieces.2.kind": "code",
        "pieces.2.start": 3, "pieces.2.end": 6, "warnings.1.start": 3}),
    ("sensor code not on this camera", "GET", "op=preview&template=%23av&time=0", 200, {
        "pieces.0.code": "#a", "pieces.1.code": "v", "warnings.0.start": 0,
        "warnings.0.end": 3}),
    ("a lone % at the end", "GET", "op=preview&template=ab%25&time=0", 200, {
        "pieces.1.kind": "ends", "pieces.1.start": 2, "pieces.1.end": 3}),
    ("time without microseconds", "GET", "op=preview&template=%25s.%25f&time=86400", 200, {
        "name": "86400.00"}),
    ("negative time", "GET", "op=preview&template=%25Y&time=-86400:5", 200, {"name": "1969"}),
    ("control characters are escaped", "GET", "op=preview&template=a%01%7Fb&time=0", 200, {
        "name": "a\u0001\u007fb"}),
    ("empty pairs are skipped", "GET", "op=preview&&template=x&&time=0&", 200, {"name": "x"}),
    ("HEAD: headers only", "HEAD", "op=codes", 200, {}),
    ("HEAD refused: headers only", "HEAD", "op=preview&template=x&size=65537", 400, {}),
    # Lower-case percent escapes are the same bytes as upper-case ones.
    ("lower-case percent escapes", "GET",
     "op=preview&template=%23e%2f%c3%a4%7e&event=a%2fb&time=0", 200, {"name": "a/b/ä~"}),
    # Each parameter at its documented maximum is answered.
    ("size at its maximum", "GET", "op=preview&template=x&size=65536", 200,
     {"name": "x", "size": 65536, "fits": True}),
    ("video_source at its maximum", "GET",
     "op=preview&template=%23v%23V&video_source=4294967295&time=0", 200, {"name": "???"}),
    ("microseconds at their maximum", "GET", "op=preview&template=%25S.%25f&time=59:999999", 200,
     {"name": "59.99"}),
    ("an event_id at its maximum", "GET",
     "op=preview&template=%23s&time=0&event_id=" + "e" * 251, 200, {"name": "00001"}),
    # Offsets in UTF-16 units after characters of three bytes ("€"), one unit each.
    ("UTF-16 offsets after three-byte characters", "GET",
     "op=preview&template=%E2%82%AC%E2%82%AC%23q&time=0", 200, {
         "pieces.0.start": 0, "pieces.0.end": 2, "pieces.1.code": "#q",
         "pieces.1.start": 2, "pieces.1.end": 4, "warnings.0.start": 2, "warnings.0.end": 4}),
    # Bad requests: each names its problem.
    ("POST", "POST", "op=codes", 405, {"error": "GET and HEAD"}),
    ("PUT", "PUT", TYPICAL, 405, {"error": "GET and HEAD"}),
    ("no method", "", "op=codes", 405, {"error": "GET and HEAD"}),
    ("no query", "GET", "", 400, {"error": "missing op"}),
    ("missing op", "GET", "template=x", 400, {"error": "missing op"}),
    ("unknown op", "GET", "op=expand&template=x", 400, {"error": "unknown op", "parameter": "op"}),
    ("missing template", "GET", "op=preview", 400, {"error": "missing template"}),
    ("empty template", "GET", "op=preview&template=", 400, {"error": "empty template", "parameter": "template"}),
    ("template without =", "GET", "op=preview&template", 400, {"error": "empty template", "parameter": "template"}),
    ("unknown parameter", "GET", "op=preview&template=x&colour=red", 400,
     {"error": "unknown parameter: colour"}),
    ("unknown parameter not repeated raw", "GET", "op=preview&template=x&%3Cb%3E%22=1", 400,
     {"error": "unknown parameter: <b>\""}),
    ("unknown binary parameter", "GET", "op=preview&template=x&%01%FF=1", 400,
     {"error": "unknown parameter"}),
    ("a parameter twice", "GET", "op=preview&template=x&template=y", 400,
     {"error": "template is given twice", "parameter": "template"}),
    ("codes takes nothing else", "GET", "op=codes&size=4", 400,
     {"error": "size does not belong to op=codes", "parameter": "size"}),
    ("query over 8 KiB", "GET", "op=preview&template=" + "a" * 8192, 400, {"error": "8 KiB"}),
    ("bad percent: not hex", "GET", "op=preview&template=%zz", 400, {"error": "percent-encoding"}),
    ("bad percent: cut short", "GET", "op=preview&template=ab%4", 400,
     {"error": "percent-encoding"}),
    ("bad percent: lone %", "GET", "op=preview&template=%", 400, {"error": "percent-encoding"}),
    ("bad percent in a name", "GET", "op=preview&templ%G1te=x", 400,
     {"error": "percent-encoding"}),
    ("invalid UTF-8", "GET", "op=preview&template=%C3%28", 400,
     {"error": "template is not valid UTF-8", "parameter": "template"}),
    ("overlong UTF-8", "GET", "op=preview&template=%C0%AF", 400, {"error": "not valid UTF-8", "parameter": "template"}),
    ("surrogate in UTF-8", "GET", "op=preview&template=%ED%A0%80", 400,
     {"error": "not valid UTF-8", "parameter": "template"}),
    ("UTF-8 cut short", "GET", "op=preview&template=a%E2%82", 400, {"error": "not valid UTF-8", "parameter": "template"}),
    ("invalid UTF-8 in a value", "GET", "op=preview&template=x&event=%FF", 400,
     {"error": "event is not valid UTF-8", "parameter": "event"}),
    ("NUL", "GET", "op=preview&template=a%00b", 400, {"error": "template holds a NUL", "parameter": "template"}),
    ("size not a number", "GET", "op=preview&template=x&size=abc", 400, {"error": "size needs", "parameter": "size"}),
    ("size negative", "GET", "op=preview&template=x&size=-1", 400, {"error": "size needs", "parameter": "size"}),
    ("size too large", "GET", "op=preview&template=x&size=65537", 400, {"error": "size needs", "parameter": "size"}),
    ("size empty", "GET", "op=preview&template=x&size=", 400, {"error": "size needs", "parameter": "size"}),
    ("size with blank", "GET", "op=preview&template=x&size=+4", 400, {"error": "size needs", "parameter": "size"}),
    ("time not a number", "GET", "op=preview&template=x&time=now", 400, {"error": "time needs", "parameter": "time"}),
    ("time microseconds too large", "GET", "op=preview&template=x&time=1:1000000", 400,
     {"error": "time needs", "parameter": "time"}),
    ("time microseconds empty", "GET", "op=preview&template=x&time=1:", 400,
     {"error": "time needs", "parameter": "time"}),
    ("time too large", "GET", "op=preview&template=x&time=99999999999999999999", 400,
     {"error": "time needs", "parameter": "time"}),
    ("video source not a number", "GET", "op=preview&template=x&video_source=one", 400,
     {"error": "video_source needs", "parameter": "video_source"}),
    ("event_id with /", "GET", "op=preview&template=x&event_id=..%2Fpasswd", 400,
     {"error": "event_id", "parameter": "event_id"}),
    ("event_id too long for a file name", "GET",
     "op=preview&template=x&event_id=" + "e" * 252, 400,
     {"error": "at most 251 bytes", "parameter": "event_id"}),
    ("event_id of 300 characters", "GET", "op=preview&template=x&event_id=" + "e" * 300, 400,
     {"error": "event_id names a file", "parameter": "event_id"}),
    # The request is at fault, not the server: the tool's own words.
    ("a capture time without a local time", "GET",
     "op=preview&template=%25Y&time=9223372036854775807", 400,
     {"error": "the capture time cannot be converted to local time", "parameter": "time"}),
    ("the earliest capture time", "GET", "op=preview&template=%25Y&time=-9223372036854775808", 400,
     {"error": "the capture time cannot be converted to local time", "parameter": "time"}),
    ("event_id ..", "GET", "op=preview&template=x&event_id=..", 400, {"error": "event_id", "parameter": "event_id"}),
    ("sequence without event_id", "GET", "op=sequence", 400, {"error": "missing event_id"}),
    ("sequence of an id with /", "GET", "op=sequence&event_id=..%2F..%2Fetc%2Fpasswd", 400,
     {"error": "event_id", "parameter": "event_id"}),
    ("sequence of an empty id", "GET", "op=sequence&event_id=", 400,
     {"error": "event_id", "parameter": "event_id"}),
    ("sequence takes no template", "GET", "op=sequence&event_id=x&template=y", 400,
     {"error": "template does not belong to op=sequence", "parameter": "template"}),
]


def check_codes(args):
    answer = check_answer(args, "op=codes", "GET", "op=codes", 200, {"rows": 90, "offered": 71})
    if answer is None:
        return
    rows = {c["code"] + ("" if g["group"] != 1 or c["code"] != "%X" else "@1"): c
            for g in answer["groups"] for c in g["codes"]}
    codes = [c for g in answer["groups"] for c in g["codes"]]
    if len(codes) != 90 or len(answer["groups"]) != 15:
        fail("op=codes", f"{len(codes)} rows in {len(answer['groups'])} groups")
    for code, state in [("%Y", "offered"), ("#e", "offered"), ("#U", "not on this camera"),
                        ("#av", "not on this camera"), ("#ln", "not on this camera"),
                        ("#JC", "withheld"), ("#or", "withheld")]:
        if rows.get(code, {}).get("state") != state:
            fail("op=codes", f"{code}: {rows.get(code)}, expected {state}")
    if "why" not in rows["#av"] or "sensor data driver" not in rows["#av"]["why"]:
        fail("op=codes", f"#av does not say why: {rows['#av']}")
    if "why" in rows["#e"] or not rows["#TC"]["takes_number"] or not rows["#e"]["shows"]:
        fail("op=codes", f"rows: {rows['#e']} {rows['#TC']}")
    if any("example" in c for c in codes):
        fail("op=codes", "examples without example values")
    # With example values, what each code gives; nothing for one not on this camera.
    answer = check_answer(args, "op=codes with example values", "GET",
                          "op=codes&event=Front&trigger=M1%2F1&window=Entrance&video_source=1"
                          "&time=1234567890:250000", 200, {"rows": 90, "offered": 71})
    if answer:
        examples = {c["code"]: c["example"] for g in answer["groups"] for c in g["codes"]}
        want = {"%H": "23", "%I": "11", "%e": "13", "%T": "23:31:30", "%%": "%", "#e": "Front",
                "#t": "M1/1", "#s": "00001",
                "#TC": "0.0 ", "#av": None, "#U": None, "#ln": None, "#op": "#op"}
        for code, example in want.items():
            if examples.get(code, "missing") != example:
                fail("op=codes with example values", f"{code} gives {examples.get(code)!r}")
        if len(examples) != 89 or any(e is None for c, e in examples.items() if c not in
                                      ("#U", "#ln") and not c.startswith(("#a", "#g", "#G", "#h",
                                                                          "#l"))):
            fail("op=codes with example values", f"examples: {examples}")
    check_answer(args, "op=codes: an empty event name is a context", "GET", "op=codes&event=", 200,
                 {"groups.12.codes.0.code": "#e", "groups.12.codes.0.example": ""})
    check_answer(args, "op=codes takes no template", "GET", "op=codes&template=x", 400,
                 {"error": "template does not belong to op=codes", "parameter": "template"})
    check_answer(args, "op=codes: a capture time without a local time", "GET",
                 "op=codes&time=9223372036854775807", 400,
                 {"error": "cannot be converted to local time", "parameter": "time"})
    # A first fan in the status cache: #U is offered.
    with open(os.path.join(args.vaultline_dir, "FAN_0"), "w") as f:
        f.write("text FAN STATUS=running\n")
    check_answer(args, "op=codes with a fan", "GET", "op=codes", 200, {"offered": 72})
    answer = check_answer(args, "#U1 with a fan", "GET", "op=preview&template=%23U1&time=0", 200,
                          {"name": "running"})
    if answer and any("cannot serve" in w["message"] for w in answer["warnings"]):
        fail("#U1 with a fan", f"warned as not servable: {answer['warnings']}")
    os.remove(os.path.join(args.vaultline_dir, "FAN_0"))


def check_dynamic_text(args):
    """#D expands a text from the status cache: the longest name, a lower
    bound, is never below the name the request gives."""
    with open(os.path.join(args.vaultline_dir, "DYNAMIC_TEXT_IS1"), "w") as f:
        f.write("text DYNAMIC_TEXT=Main entrance (#e)\n")
    answer = check_answer(args, "#D", "GET",
                          "op=preview&template=%23D&event=Front&video_source=1&time=0", 200,
                          {"name": "Main entrance (Front)", "longest.unbounded": True})
    if answer and answer["longest"]["bytes"] < len("Main entrance (Front)"):
        fail("#D", f"the longest name is said to be {answer['longest']}")
    os.remove(os.path.join(args.vaultline_dir, "DYNAMIC_TEXT_IS1"))
    # A name that does not fit is the work text cut short, not a name: its
    # length bounds nothing (here 6 "%" where the shortest name has 5).
    check_answer(args, "a cut name is no lower bound", "GET",
                 "op=preview&template=%23e" + "%25" * 10 + "&event=&time=0&size=8", 200,
                 {"fits": False, "name": "%" * 6, "longest.bytes": 5, "longest.unbounded": True})


def snapshot(directory):
    def state(path):
        st = os.lstat(path)
        content = open(path, "rb").read() if os.path.isfile(path) else None
        return content, st.st_mtime_ns, st.st_mode
    return {name: state(os.path.join(directory, name)) for name in sorted(os.listdir(directory))}


def check_sequence_files(args):
    """A preview reads an event's number and writes no file."""
    os.makedirs(args.sequence_dir, exist_ok=True)
    event = f"cgi-test-{os.getpid()}"
    stored = os.path.join(args.sequence_dir, event + ".seq")
    with open(stored, "w") as f:
        f.write("NUMBER=41")
    try:
        before = snapshot(args.sequence_dir)
        check_answer(args, "stored number", "GET",
                     f"op=preview&template=%23s&event_id={event}", 200, {"name": "00041"})
        # The next images as an action program names them: past the maximum, 1.
        check_answer(args, "the next images wrap at the maximum", "GET",
                     f"op=preview&template=%23s&event_id={event}", 200,
                     {"name": "00041", "next": ["00042", "00001", "00002"]},
                     extra_env={"QUILLMARK_MAXSEQ": "42"})
        answer = check_answer(args, "stored number in the catalogue", "GET",
                              f"op=codes&event_id={event}", 200, {})
        if answer:
            s_row = [c for g in answer["groups"] for c in g["codes"] if c["code"] == "#s"]
            if not s_row or s_row[0]["example"] != "00041":
                fail("stored number in the catalogue", f"#s: {s_row}")
        check_answer(args, "no stored number", "GET",
                     f"op=preview&template=%23S&event_id={event}-none", 200,
                     {"name": "0000000001"})
        if snapshot(args.sequence_dir) != before:
            fail("sequence files", "a preview changed or created a file")
        # A sequence file that cannot be used is the server's fault, not the
        # request's: a bare number (the legacy form), and a folder.
        with open(stored, "w") as f:
            f.write("41\n")
        check_answer(args, "a sequence file without NUMBER=", "GET",
                     f"op=preview&template=%23s&event_id={event}", 500,
                     {"error": "the event's sequence file cannot be used"})
        check_answer(args, "op=codes: a sequence file without NUMBER=", "GET",
                     f"op=codes&event_id={event}", 500,
                     {"error": "the event's sequence file cannot be used"})
        os.remove(stored)
        os.mkdir(stored)
        check_answer(args, "a sequence file that is a folder", "GET",
                     f"op=preview&template=%23s&event_id={event}", 500,
                     {"error": "the event's sequence file cannot be used"})
    finally:
        if os.path.isdir(stored):
            os.rmdir(stored)
        elif os.path.exists(stored):
            os.remove(stored)


# The longest address #i can give: IPv6 in full, 39 characters. A network of
# the test's own (a namespace) gives eth0 that address and a MAC address.
LONGEST_IPV6 = "fdff:ffff:ffff:ffff:ffff:ffff:ffff:fffe"
OWN_NETWORK = ("ip link add eth0 type veth peer name eth1 && "
               "ip link set eth0 address 02:11:22:1a:2b:3c && "
               f"ip -6 addr add {LONGEST_IPV6}/64 dev eth0 nodad && exec \"$@\"")


def own_network():
    """The command prefix that runs a program in a network namespace set up
    as above, or None when this machine allows none."""
    for unshare in (["unshare", "-rn"], ["unshare", "-n"]):
        prefix = unshare + ["sh", "-c", OWN_NETWORK, "sh"]
        try:
            done = subprocess.run(prefix + ["true"], capture_output=True, timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            continue
        if done.returncode == 0:
            return prefix
    return None


def check_longest_ip(args):
    wrapper = own_network()
    if wrapper is None:
        if os.environ.get("CI"):
            fail("#i as IPv6", "no network namespace can be made (unshare, ip: iproute2)")
        else:
            print("SKIPPED #i as IPv6: no network namespace can be made here")
        return
    query = "op=preview&template=%23i&time=0&size="
    answer = check_answer(args, "#i: the longest address fits 41 bytes", "GET", query + "41", 200,
                          {"name": LONGEST_IPV6, "result": 39, "fits": True}, wrapper=wrapper)
    if answer and answer["longest"] != {"bytes": 39, "before_strftime": 39, "unbounded": False}:
        fail("#i as IPv6", f"the longest name is said to be {answer['longest']}")
    check_answer(args, "#i: the longest address does not fit 40 bytes", "GET", query + "40", 200,
                 {"result": 0, "fits": False}, wrapper=wrapper)
    check_answer(args, "#M of eth0", "GET", "op=preview&template=%23M_%23m&time=0", 200,
                 {"name": "02:11:22:1A:2B:3C_1A:2B:3C"}, wrapper=wrapper)


SEQUENCE_FIELDS = {"event_id", "legacy", "file", "state", "usable", "reason", "number", "maximum",
                   "maximum_from", "maximum_note", "next", "wraps", "modified", "size", "held"}


def check_sequence_op(args):
    """op=sequence says what an event's file holds, as the next run finds it,
    and creates, changes or chmods no file, the legacy one included."""
    os.makedirs(args.sequence_dir, exist_ok=True)
    os.makedirs(args.maximum_dir, exist_ok=True)
    event = f"cgi-sequence-{os.getpid()}"
    files = {
        os.path.join(args.sequence_dir, event + "-door.seq"): "NUMBER=41",
        os.path.join(args.maximum_dir, event + "-door.maxseq"): "MAX=41",
        os.path.join(args.sequence_dir, event + "-typo.seq"): "NUMBER: 5",
    }
    legacy = os.path.join(args.vaultline_dir, "legacy.seq")
    files[legacy] = "17\n"
    try:
        for path, content in files.items():
            with open(path, "w") as f:
                f.write(content)
            os.chmod(path, 0o640)
        before = (snapshot(args.sequence_dir), snapshot(args.maximum_dir), os.stat(legacy))
        with_legacy = {"SEQNUM_FILE": legacy}
        answer = check_answer(args, "sequence of an event at its maximum", "GET",
                              f"op=sequence&event_id={event}-door", 200, {
                                  "event_id": f"{event}-door", "state": "usable", "usable": True,
                                  "number": 41, "maximum": 41, "next": 1, "wraps": True,
                                  "reason": None, "legacy": False,
                                  "maximum_from": os.path.join(args.maximum_dir,
                                                               event + "-door.maxseq")},
                              with_legacy)
        if answer is not None and set(answer) != SEQUENCE_FIELDS:
            fail("op=sequence", f"fields {sorted(answer)}")
        check_answer(args, "sequence of an unusable file", "GET",
                     f"op=sequence&event_id={event}-typo", 200, {
                         "state": "no_number", "usable": False, "number": None, "next": None,
                         "wraps": None, "held": "NUMBER: 5", "size": 9},
                     with_legacy)
        check_answer(args, "sequence of a new event", "GET",
                     f"op=sequence&event_id={event}-new", 200, {
                         "state": "missing", "usable": True, "number": 1, "next": 2,
                         "maximum": 3, "maximum_from": "QUILLMARK_MAXSEQ", "modified": None},
                     dict(with_legacy, QUILLMARK_MAXSEQ="3"))
        check_answer(args, "HEAD of a sequence", "HEAD", f"op=sequence&event_id={event}-door", 200,
                     {})
        after = (snapshot(args.sequence_dir), snapshot(args.maximum_dir), os.stat(legacy))
        if after[:2] != before[:2]:
            fail("op=sequence", "a file of the sequence or maximum folder was created or changed")
        if (after[2].st_mode, after[2].st_mtime_ns) != (before[2].st_mode, before[2].st_mtime_ns):
            fail("op=sequence", f"the legacy file became {oct(after[2].st_mode)}")
    finally:
        for path in files:
            os.remove(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cgi", required=True)
    parser.add_argument("--sequence-dir", required=True)
    parser.add_argument("--maximum-dir", required=True)
    parser.add_argument("--emulator", default="")
    args = parser.parse_args()
    args.emulator = shlex.split(args.emulator)
    with tempfile.TemporaryDirectory() as vaultline_dir:
        args.vaultline_dir = vaultline_dir
        for name, method, query, status, expect in CASES:
            check_answer(args, name, method, query, status, expect)
        check_codes(args)
        check_dynamic_text(args)
        check_sequence_files(args)
        check_sequence_op(args)
        check_longest_ip(args)
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
