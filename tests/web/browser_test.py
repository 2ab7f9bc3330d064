#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The template editor in a real browser: starts the real web server
(scripts/editor-httpd, busybox httpd) on a free loopback port with the CGI,
and drives headless Chromium through chromium-driver, as a person does with
the mouse and with the keyboard alone, at 1280 and 320 px.

    browser_test.py --server scripts/editor-httpd --web web --cgi PATH --work DIR
                    --sequence-dir DIR --screenshots DIR

Screenshots of every state the page can be in land in --screenshots
(NAME-1280.png and NAME-320.png). Exit status 77 (skipped) when no browser
is installed, except under CI, where that is a failure.
"""
import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIPPED = 77
# busybox httpd refuses a longer request line ("GET /path?query HTTP/1.1").
SERVER_LINE = 8194
README_TIME = "1234567890:250000"
README_NAME = "Front_20090213_233130_25_00001.jpg"


def skip_or_fail(reason):
    if os.environ.get("CI"):
        print(f"FAIL: {reason} (CI must run the browser test)")
        return 1
    print(f"SKIPPED: {reason}")
    return SKIPPED


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_server(args, env):
    """busybox httpd on a free port; retried if another program took the port."""
    for _ in range(5):
        port = free_port()
        server = subprocess.Popen(
            [args.server, os.path.join(args.work, "root"), args.web, args.cgi,
             f"127.0.0.1:{port}"], env=env)
        base = f"http://127.0.0.1:{port}/"
        for _ in range(100):
            if server.poll() is not None:
                break
            try:
                urllib.request.urlopen(base, timeout=1).read()
                return server, base
            except OSError:
                time.sleep(0.05)
        server.kill()
        server.wait()
    raise RuntimeError("the web server did not start")


def chromium(args):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-dev-shm-usage", "--hide-scrollbars",
                 f"--user-data-dir={tempfile.mkdtemp(dir=args.work, prefix='profile-')}",
                 "--window-size=1280,900"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)


# Counts the page's preview requests in flight and keeps the last URL; can
# hold each answer back for window.previewDelay milliseconds, and add one
# byte to the request line (window.oneMoreByte), which the web server then
# refuses itself; notes violations of the page's content security policy.
WRAP_FETCH = """
(() => {
  window.policyViolations = [];
  document.addEventListener('securitypolicyviolation',
                            (e) => window.policyViolations.push(e.violatedDirective));
  const fetchNow = window.fetch.bind(window);
  window.previews = { inFlight: 0, most: 0, sent: 0, last: '' };
  window.fetch = async (url, options) => {
    const counts = window.previews;
    if (!String(url).includes('op=preview')) return fetchNow(url, options);
    counts.sent++;
    counts.last = String(url);
    counts.most = Math.max(counts.most, ++counts.inFlight);
    try {
      const response = await fetchNow(window.oneMoreByte ? `${url}&` : url, options);
      await new Promise((done) => setTimeout(done, window.previewDelay || 0));
      return response;
    } finally {
      counts.inFlight--;
    }
  };
})();
"""


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, what, condition, detail=""):
        print(("ok   " if condition else "FAIL ") + what +
              (f": {detail}" if detail and not condition else ""))
        if not condition:
            self.failures.append(what)
        return condition


class Page:
    """The page as a person uses it, with the finder and script calls the
    checks need."""

    def __init__(self, driver, args):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        self.d, self.args, self.By, self.Keys = driver, args, By, Keys

    def find(self, css):
        return self.d.find_element(self.By.CSS_SELECTOR, css)

    def all(self, css):
        return self.d.find_elements(self.By.CSS_SELECTOR, css)

    def js(self, script, *arguments):
        return self.d.execute_script(script, *arguments)

    def value(self):
        return self.js("return document.getElementById('template').value")

    def focused(self):
        return self.js(
            "const a = document.activeElement;"
            "return a.dataset.code || (a.classList.contains('piece') ? "
            "'piece ' + a.querySelector('code').textContent : a.id || a.tagName)")

    def press(self, *keys, shift=False):
        from selenium.webdriver.common.action_chains import ActionChains
        actions = ActionChains(self.d)
        for key in keys:
            if shift:
                actions.key_down(self.Keys.SHIFT).send_keys(key).key_up(self.Keys.SHIFT)
            else:
                actions.send_keys(key)
        actions.perform()
        return self.focused()

    def wait(self, what, predicate, timeout=30):
        from selenium.common.exceptions import StaleElementReferenceException, TimeoutException
        from selenium.webdriver.support.ui import WebDriverWait
        # The page redraws its lists on every answer: an element found a
        # moment ago may be gone, so such a lookup is tried again. The camera
        # in a box answers a preview in seconds, not milliseconds: a wait
        # ends as soon as its condition holds, and gives up only late.
        wait = WebDriverWait(self.d, timeout, poll_frequency=0.05,
                             ignored_exceptions=[StaleElementReferenceException])
        try:
            return wait.until(lambda d: predicate())
        except TimeoutException:
            print(f"FAIL timed out waiting for {what}")
            return None

    def set_template(self, text, cursor=None):
        """Types text into the emptied template field, as a user does."""
        field = self.find("#template")
        field.send_keys(self.Keys.CONTROL, "a")
        field.send_keys(self.Keys.DELETE)
        if text:
            field.send_keys(text)
        if cursor is not None:
            self.js("const f = document.getElementById('template');"
                    "f.setSelectionRange(arguments[0], arguments[0]);"
                    "f.dispatchEvent(new KeyboardEvent('keyup', {key: 'ArrowLeft'}))", cursor)
        return field

    def paste(self, text):
        """Inserts text at the cursor as a paste does (the driver types only
        characters of the BMP)."""
        self.js("document.getElementById('template').focus();"
                "document.execCommand('insertText', false, arguments[0])", text)

    def set_value(self, field_id, text):
        self.js("document.getElementById('examples').open = true")
        field = self.find(f"#{field_id}")
        field.send_keys(self.Keys.CONTROL, "a")
        field.send_keys(self.Keys.DELETE)
        if text:
            field.send_keys(text)

    def state(self):
        return self.find("#answer").get_attribute("data-state")

    def name(self):
        return self.find("#name").get_attribute("textContent")

    def status(self):
        return self.find("#status").text

    def answered(self, name):
        return self.wait(f"the name {name}", lambda: self.state() == "answer" and self.name() == name)

    def in_state(self, state):
        return self.wait(f"the state {state}", lambda: self.state() == state)

    def messages(self):
        """(severity, first place, message) of the loud list, then the notes."""
        return self.js(
            "return [...document.querySelectorAll('#messages li.message, #note-list li.message')]"
            ".map(li => [li.className.split(' ')[1], li.querySelector('button.at').textContent,"
            " li.querySelector('.text').textContent])")

    def screenshot(self, name, scroll="window.scrollTo(0, 0)"):
        """NAME-1280.png and NAME-320.png, each scrolled as `scroll` says."""
        paths = []
        for width, height in ((1280, 900), (320, 900)):
            self.d.set_window_size(width, height)
            self.js(scroll)
            time.sleep(0.2)  # the layout settles after the resize
            path = os.path.join(self.args.screenshots, f"{name}-{width}.png")
            self.d.save_screenshot(path)
            paths.append(path)
        self.d.set_window_size(1280, 900)
        return all(os.path.getsize(p) > 5000 for p in paths)


def check_fresh_page(page, check):
    """Codes chosen before the field was touched go before the file
    extension, and focus stays in the catalogue: the next code is one key
    away."""
    start = page.value()
    code = page.wait("the catalogue", lambda: page.find('button.code[data-code="#u"]'))
    code.click()
    first = page.value()
    after_click = page.focused()
    page.press(page.Keys.ARROW_DOWN)
    second_code = page.focused()
    page.press(page.Keys.ENTER)
    check.expect("a code chosen on a fresh page goes before the extension",
                 first == start.replace(".jpg", "#u.jpg"), [start, first])
    check.expect("focus stays on the code after an insertion, the next one a key away",
                 after_click == "#u" and page.value() ==
                 start.replace(".jpg", f"#u{second_code}.jpg"), [after_click, page.value()])
    # Tabbing into the field selects all of it; the cursor goes back where the
    # last code went, so that a code chosen then does not replace the template.
    page.wait("the pieces", lambda: page.all("#pieces .piece"))
    page.js("[...document.querySelectorAll('#messages button.at, #notes summary, #pieces .piece')]"
            ".find(e => e.tabIndex === 0 && e.offsetParent).focus()")
    tabbed_in = page.press(page.Keys.TAB, shift=True)
    cursor = page.js("const f = document.getElementById('template');"
                     "return [f.selectionStart, f.selectionEnd]")
    check.expect("tabbing into the field keeps the cursor where the codes went",
                 tabbed_in == "template" and cursor == [page.value().index(".jpg")] * 2,
                 [tabbed_in, cursor])


def check_typing(page, check):
    page.find("#examples summary").click()
    page.set_value("time", README_TIME)
    page.set_template("#e_%Y%m%d_%H%M%S_%f_#s.jpg")
    check.expect("typing a template shows its name", page.answered(README_NAME))
    longest = page.find("#longest").text
    at_least = longest.removeprefix("Longest possible name: at least ").split(" ")[0]
    titles = [c.get_attribute("title") for c in page.all("#next code")]
    check.expect("the next images and the longest name stand beside it",
                 page.find("#next").text == "Next images: …_00002.jpg, …_00003.jpg, …_00004.jpg"
                 and titles == [README_NAME.replace("1.jpg", f"{n}.jpg") for n in (2, 3, 4)]
                 and at_least.isdigit() and int(at_least) >= len(README_NAME)
                 and " bytes " in longest, [page.find("#next").text, titles, longest])
    kinds = [p.get_attribute("class") for p in page.all("#pieces .piece")]
    check.expect("pieces are coloured by kind",
                 kinds[:3] == ["piece kind-code", "piece kind-literal", "piece kind-strftime"],
                 kinds)
    first = page.find("#pieces .piece")
    first.click()  # focus: the description shows
    tip = first.find_element(page.By.CSS_SELECTOR, ".tip")
    check.expect("a piece's description shows on focus",
                 tip.is_displayed() and "the event name" in tip.text, tip.text)
    check.expect("the default template", page.screenshot("default"))

    # Typing while an answer is slow: one request at a time, and the name
    # shown at the end is the last template's; until then the old one is
    # shown as what it is.
    page.js("window.previewDelay = 400; window.previews.most = 0; window.previews.sent = 0")
    field = page.set_template("")
    for key in "abcde":
        field.send_keys(key)
        time.sleep(0.2)
    pending = page.state()
    check.expect("the last answer wins", page.answered("abcde"))
    counts = page.js("window.previewDelay = 0; return window.previews")
    check.expect("at most one preview request in flight, and the page says it is asking",
                 counts["most"] == 1 and 2 <= counts["sent"] < 5 and pending == "pending",
                 [counts, pending])


def check_messages(page, check):
    # An unknown code after a character of two UTF-16 units: the message and
    # the mark in the mirror sit on "#q".
    page.set_template("ab")
    page.paste("😀#qz")
    found = page.wait("the #q message", lambda: [m for m in page.all("#messages li.message")
                                                 if "#q" in m.text])
    check.expect("an unknown code is an error", bool(found) and "error" in
                 found[0].get_attribute("class"), page.find("#messages").text)
    if found:
        at = found[0].find_element(page.By.CSS_SELECTOR, "button.at")
        check.expect("the message gives the place of #q",
                     (at.get_attribute("data-start"), at.get_attribute("data-end")) == ("4", "6")
                     and at.text == "positions 5–6", at.text)
        marks = [m.get_attribute("textContent") for m in page.all("#mirror mark")]
        mirror = page.find("#mirror").get_attribute("textContent")
        check.expect("the mirror marks #q", marks == ["#q"] and mirror.startswith("ab😀#qz"),
                     [marks, mirror])
        at.click()
        selected = page.js("const f = document.getElementById('template');"
                           "return [f.selectionStart, f.selectionEnd]")
        check.expect("choosing the message selects #q", selected == [4, 6], selected)

    # A span beyond the field's visible width is scrolled into view when its
    # message is hovered, and when it is chosen.
    page.set_template("x" * 150 + "#q" + "y" * 150)
    found = page.wait("the far #q", lambda: [m for m in page.all("#messages li.message")
                                             if "#q" in m.text])
    if found:
        from selenium.webdriver.common.action_chains import ActionChains
        at = found[0].find_element(page.By.CSS_SELECTOR, "button.at")
        page.js("const f = document.getElementById('template'); f.scrollLeft = 0;"
                "document.getElementById('mirror').scrollLeft = 0")
        ActionChains(page.d).move_to_element(at).perform()
        in_view = ("const f = document.getElementById('template').getBoundingClientRect();"
                   "const m = document.querySelector('#mirror .focused');"
                   "if (!m) return false; const r = m.getBoundingClientRect();"
                   "return r.left >= f.left && r.right <= f.right")
        hovered = page.wait("the far #q in view", lambda: page.js(in_view), timeout=3)
        page.js("const f = document.getElementById('template'); f.blur(); f.scrollLeft = 0;"
                "document.getElementById('mirror').scrollLeft = 0")
        at.click()
        chosen = page.js(in_view) and page.js(
            "const f = document.getElementById('template'); return f.scrollLeft > 0")
        check.expect("a far span is scrolled into view when hovered and when chosen",
                     bool(hovered) and bool(chosen), [hovered, chosen])

    # "#TC" takes the first byte of "Ä": the pieces show the field's own
    # characters, never the stray byte, and the code says it splits one.
    page.set_template("#TCÄx")
    pieces = page.wait("the pieces of #TCÄx", lambda: (
        [p.find_element(page.By.CSS_SELECTOR, "code").get_attribute("textContent")
         for p in page.all("#pieces .piece")] == ["#TC", "Äx"] and page.all("#pieces .piece")))
    check.expect("a code that splits a character shows the field's characters", bool(pieces))
    if pieces:
        tip = pieces[0].find_element(page.By.CSS_SELECTOR, ".tip").get_attribute("textContent")
        check.expect("and says that it splits a character", "splits a character" in tip, tip)


def check_severities(page, check):
    """Errors first, then warnings; notes (true of every value from outside)
    folded and quiet."""
    from selenium.webdriver.common.action_chains import ActionChains
    ActionChains(page.d).move_to_element(page.find("#title")).perform()  # nothing hovered
    page.set_template("#e_%T_#q_#TCx.jpg")
    page.wait("the messages of #e_%T_#q_#TCx.jpg",
              lambda: page.answered("Front_23:31:30_#q_.jpg") and page.messages())
    got = page.messages()
    order = [m[0] for m in got]
    ranks = {"error": 0, "warning": 1, "note": 2}
    check.expect("errors first, then warnings, then notes",
                 order == sorted(order, key=ranks.get) and
                 {"error", "warning", "note"} <= set(order), got)
    notes = page.find("#notes")
    check.expect("notes are folded", notes.get_attribute("open") is None and
                 not page.find("#note-list").is_displayed()
                 and page.find("#notes-summary").text.endswith("note" if order.count("note") == 1
                                                               else "notes"),
                 [notes.get_attribute("open"), page.find("#notes-summary").text])
    counts = page.find("#counts").text
    check.expect("the heading counts each severity",
                 counts == f"({order.count('error')} error{'s' * (order.count('error') != 1)}, "
                 f"{order.count('warning')} warning{'s' * (order.count('warning') != 1)}, "
                 f"{order.count('note')} note{'s' * (order.count('note') != 1)})", counts)
    marks = [m.get_attribute("class") for m in page.all("#mirror mark")]
    check.expect("the field marks errors and warnings, not notes",
                 "error" in marks and "warning" in marks and len(marks) < len(got), marks)
    check.expect("a template with each severity", page.screenshot("severities"))


def check_catalogue_by_keyboard(page, check):
    # By keyboard alone: the pieces and the catalogue are one tab stop each,
    # the filter one more; the arrow keys move within, Page Up and Page Down
    # between groups, typing a code's letters jumps to it.
    page.js("document.getElementById('examples').open = false")
    field = page.set_template("#s_x")
    page.answered("00001_x")
    field.send_keys(page.Keys.END)
    codes = page.js("return [...document.querySelectorAll('button.code')].map(b => b.dataset.code)")
    firsts = page.js("return [...document.querySelectorAll('section.group')]"
                     ".map(g => g.querySelector('button.code').dataset.code)")
    tabs = [page.press(page.Keys.TAB) for _ in range(5)]
    check.expect("Tab passes the pieces and the catalogue in one step each",
                 tabs[:4] == ["piece #s", "SUMMARY", "size", "filter"] and tabs[4] in codes, tabs)
    arrows = [page.press(key) for key in (page.Keys.HOME, page.Keys.ARROW_DOWN,
                                          page.Keys.ARROW_RIGHT, page.Keys.ARROW_UP, page.Keys.END,
                                          page.Keys.HOME, page.Keys.ARROW_LEFT)]
    check.expect("the arrow keys, Home and End move between codes",
                 arrows == [codes[0], codes[1], codes[2], codes[1], codes[-1], codes[0], codes[0]],
                 arrows)
    groups = [page.press(page.Keys.PAGE_DOWN) for _ in range(3)] + \
        [page.press(page.Keys.ARROW_DOWN), page.press(page.Keys.PAGE_UP),
         page.press(page.Keys.PAGE_UP)]
    check.expect("Page Down and Page Up move between groups, one key each",
                 groups == [firsts[1], firsts[2], firsts[3], codes[codes.index(firsts[3]) + 1],
                            firsts[3], firsts[2]], [groups, firsts[:4]])
    jumps = [page.press("#", "T", "C"), page.press("#", "e"), page.press("%", "l")]
    check.expect("typing a code's letters jumps to it", jumps == ["#TC", "#e", "%l"], jumps)
    value = page.value()
    page.press(page.Keys.ARROW_UP)  # %k
    page.press(page.Keys.ENTER)
    page.press(page.Keys.ARROW_DOWN)
    page.press(page.Keys.ENTER)
    check.expect("Enter inserts the focused code and focus stays for the next",
                 page.value() == value + "%k%l" and page.focused() == "%l", page.value())
    back = [page.press(page.Keys.TAB, shift=True), page.press(page.Keys.TAB, shift=True),
            page.press(page.Keys.TAB), page.press(page.Keys.TAB)]
    check.expect("the catalogue's tab stop is the code last focused",
                 back == ["filter", "size", "filter", "%l"], back)
    page.js("document.getElementById('examples').open = true")


def check_catalogue(page, check):
    # Choosing a code inserts it at the cursor; a numbered one gets 1.
    page.set_template("abcd", cursor=2)
    page.find('button.code[data-code="#e"]').click()
    check.expect("a chosen code goes in at the cursor", page.value() == "ab#ecd", page.value())
    check.expect("then the name", page.answered("abFrontcd"))
    page.find('button.code[data-code="#TC"]').click()
    check.expect("a numbered code goes in with 1, the cursor after it",
                 page.value() == "ab#e#TC1cd" and page.js(
                     "return document.getElementById('template').selectionStart") == 8,
                 page.value())

    # Each code says what it gives at the example values, and each has a
    # description of its own.
    rows = page.js("return [...document.querySelectorAll('#catalogue li')].map(li => ["
                   "li.querySelector('button').dataset.code, li.querySelector('.shows').textContent,"
                   "(li.querySelector('.gives') || {}).textContent])")
    gives = {code: given for code, _, given in rows}
    descriptions = {}
    for code, shows, _ in rows:
        descriptions.setdefault(shows, set()).add(code)
    shared = [codes for codes in descriptions.values() if len(codes) > 1]
    check.expect("each code gives its example", gives.get("%H") == "23" and
                 gives.get("%I") == "11" and gives.get("#e") == "Front" and
                 gives.get("#u") == "nothing here" and gives.get("#av") is None,
                 {c: gives.get(c) for c in ("%H", "%I", "#e", "#u", "#av")})
    check.expect("no two codes share a description", shared == [], shared)
    # The examples follow the example values.
    page.set_value("event", "Gate")
    check.expect("the examples follow the example values", page.wait(
        "#e giving Gate", lambda: page.find('#catalogue li:has(button[data-code="#e"]) .gives')
        .text == "Gate"))
    page.set_value("event", "Front")

    # The filter: a code, or words of descriptions and examples.
    filter_box = page.find("#filter")

    def filtered(text):
        filter_box.send_keys(page.Keys.CONTROL, "a")
        filter_box.send_keys(text or page.Keys.DELETE)
        return page.js("return [...document.querySelectorAll('button.code')]"
                       ".filter(b => b.checkVisibility()).map(b => b.dataset.code)")
    check.expect("the filter finds codes by their start, case counting",
                 filtered("%H") == ["%H"] and filtered("#T") == ["#TC", "#TF"] and
                 filtered("%h") == ["%h"], [filtered("%H"), filtered("#T"), filtered("%h")])
    hours = filtered("hour clock")
    check.expect("and by words", hours == ["%r", "%R", "%T", "%H", "%I", "%k", "%l"], hours)
    check.expect("and says how many match",
                 page.find("#filter-count").text == "7 of 86 codes match.",
                 page.find("#filter-count").text)
    filter_box.send_keys(page.Keys.ARROW_DOWN)
    check.expect("Arrow Down goes from the filter to the first code it left",
                 page.focused() == "%r", page.focused())
    check.expect("the catalogue filtered", page.screenshot(
        "catalogue-filtered", "document.querySelector('section.catalogue').scrollIntoView()"))
    filtered("")

    # This camera has no sensor data driver: #av is greyed, explained, and
    # inserts nothing; withheld codes are left out; #U1 has a fan.
    greyed = page.find('button.code[data-code="#av"]')
    item = greyed.find_element(page.By.XPATH, "..")
    colour = greyed.value_of_css_property("color")
    check.expect("a code this camera cannot serve is greyed",
                 greyed.get_attribute("aria-disabled") == "true"
                 and "unavailable" in item.get_attribute("class")
                 and "sensor data driver" in item.text and colour == "rgba(154, 154, 154, 1)",
                 f"{item.get_attribute('class')} {colour} {item.text}")
    before = page.value()
    greyed.click()
    check.expect("a greyed code inserts nothing", page.value() == before, page.value())
    check.expect("withheld codes are left out", not page.all('button.code[data-code="#JC"]'))
    check.expect("#U is offered with a fan status",
                 page.find('button.code[data-code="#U"]').get_attribute("aria-disabled") is None)


def check_narrow(page, check):
    """At 320 px nothing is wider than the window: not a literal longer than
    a line, not a piece's description."""
    page.set_template("#e_" + "x" * 60 + " y_%Y_#s_%H%M%S_#q.jpg")
    page.wait("the long literal's name", lambda: page.name().startswith("Front_xxx"))
    page.d.set_window_size(320, 900)
    outside = []
    for k, piece in enumerate(page.all("#pieces .piece")):
        page.js("arguments[0].focus()", piece)
        box = page.js("const r = arguments[0].querySelector('.tip').getBoundingClientRect();"
                      "return [r.left, r.right, document.documentElement.clientWidth,"
                      " document.documentElement.scrollWidth]", piece)
        if box[0] < 0 or box[1] > box[2] or box[3] > box[2]:
            outside.append((k, box))
    check.expect("every piece's description stays inside 320 px", outside == [], outside)
    page.js("document.activeElement.blur()")
    width = page.js("return [document.documentElement.scrollWidth,"
                    " document.documentElement.clientWidth]")
    check.expect("nothing wider than 320 px", width[0] <= width[1], width)
    page.d.set_window_size(1280, 900)


def check_states(page, check, args, stop_server):
    """No old name is ever shown: each state where the camera gives none says
    why, and what the page shows is the answer to what it asks."""
    page.set_template("#e_%Y%m%d_%H%M%S_%f_#s.jpg")
    page.answered(README_NAME)

    def no_name(state, words):
        return (page.in_state(state) and page.name() == "" and
                not page.find("#next").text and words in page.status())

    page.set_value("video_source", "x")
    check.expect("an invalid example value shows no name",
                 no_name("invalid", "Video source is not valid"), page.status())
    check.expect("the invalid example value", page.screenshot("state-invalid"))
    page.set_value("video_source", "1")
    page.answered(README_NAME)

    page.set_value("time", "9223372036854775807")
    check.expect("a capture time without a local time is the request's fault",
                 no_name("refused", "the capture time cannot be converted to local time")
                 and page.find("#time").get_attribute("aria-invalid") == "true", page.status())
    check.expect("the capture time that cannot be converted", page.screenshot("state-time"))
    page.set_value("time", README_TIME)
    page.answered(README_NAME)

    page.set_value("event_id", "e" * 300)
    check.expect("an event id of 300 characters is the request's fault (400)",
                 no_name("refused", "at most 251 bytes") and
                 page.find("#event_id").get_attribute("aria-invalid") == "true", page.status())
    # A sequence file that cannot be used is the camera's fault (500).
    os.makedirs(args.sequence_dir, exist_ok=True)
    broken = os.path.join(args.sequence_dir, f"browser-test-{os.getpid()}.seq")
    with open(broken, "w") as f:
        f.write("41\n")
    try:
        page.set_value("event_id", f"browser-test-{os.getpid()}")
        check.expect("an unusable sequence file is the camera's fault (500)",
                     no_name("failed", "(500 Internal Server Error): the event's sequence file "
                                       "cannot be used"), page.status())
        check.expect("the unusable sequence file", page.screenshot("state-failed"))
    finally:
        os.remove(broken)
    page.set_value("event_id", "")
    page.answered(README_NAME)

    # The web server's own limit: a request line of exactly its longest is
    # answered, one byte more is not asked for, and the page says why.
    def line_of_last():
        url = page.js("return new URL(window.previews.last, document.baseURI).href")
        return len("GET " + url[len(page.d.current_url.rstrip("/")):] + " HTTP/1.1")
    page.set_template("a" * 100)
    page.answered("a" * 100)
    longest = 100 + SERVER_LINE - line_of_last()
    page.set_template("")
    page.paste("a" * longest)  # typed, it would take the driver half a minute
    page.in_state("answer")
    check.expect("a request line of the server's longest is answered",
                 line_of_last() == SERVER_LINE, line_of_last())
    sent = page.js("return window.previews.sent")
    page.find("#template").send_keys("a")
    check.expect("one byte more is not asked for, and the page says why",
                 no_name("too-long", f"at most {SERVER_LINE}") and
                 page.js("return window.previews.sent") == sent, page.status())
    check.expect("the request too long for the web server", page.screenshot("state-too-long"))
    # That is the server's limit: one byte more, asked for anyway, is
    # refused by the web server itself, whose answer is no JSON.
    page.js("window.oneMoreByte = true")
    page.find("#template").send_keys(page.Keys.BACKSPACE, page.Keys.BACKSPACE, "b")
    check.expect("a request the web server refuses shows its reason",
                 no_name("server", "refused the request (400 Bad Request) before quillmark.cgi"),
                 page.status())
    check.expect("the request the web server refused", page.screenshot("state-server"))
    page.js("window.oneMoreByte = false")

    # No answer at all: the web server is gone.
    page.set_template("#e_%Y%m%d_%H%M%S_%f_#s.jpg")
    page.answered(README_NAME)
    stop_server()
    page.find("#template").send_keys("x")
    check.expect("no answer shows no name", no_name("offline", "no answer from the camera"),
                 page.status())
    check.expect("no answer from the camera", page.screenshot("state-offline"))


def check_page_rules(page, check, base):
    # Every control has a label.
    unlabelled = page.js("return [...document.querySelectorAll('input')]"
                         ".filter(i => i.labels.length === 0).map(i => i.id)")
    check.expect("every field has a label", unlabelled == [], unlabelled)
    # No console message of level error (a failed request or a refused
    # resource shows up there), and nothing requested from elsewhere.
    policy = page.js(
        "return document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]').content")
    violations = page.js("return window.policyViolations")
    check.expect("the page holds to default-src 'self'",
                 policy == "default-src 'self'" and violations == [], [policy, violations])
    errors = [e for e in page.d.get_log("browser") if e["level"] in ("SEVERE", "ERROR")]
    check.expect("no console error", errors == [], errors)
    urls = set()
    for entry in page.d.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent" and \
                message["params"].get("documentURL", "").startswith(base):
            urls.add(message["params"]["request"]["url"])
    foreign = sorted(u for u in urls if not u.startswith(base))
    check.expect("only the page's own files are requested", foreign == [] and
                 any(u.endswith("/editor.js") for u in urls), foreign or sorted(urls))


def run_checks(driver, base, args, stop_server):
    check = Checks()
    page = Page(driver, args)
    driver.get_log("performance")  # what the browser's own start page asked for
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WRAP_FETCH})
    driver.get(base)
    check_fresh_page(page, check)
    check_typing(page, check)
    check_messages(page, check)
    check_severities(page, check)
    check_catalogue_by_keyboard(page, check)
    check_catalogue(page, check)
    check_narrow(page, check)
    # A buffer too small: the size warning, and the name shown as cut.
    page.set_template("#e_%Y%m%d_%H%M%S_%f_#s.jpg")
    # (Smaller than the shortest name on every camera: where time_t has 32
    # bits the years are shorter, and a size the shortest name fits is a
    # note, as the name's length is then up to the event name.)
    page.set_value("size", "20")
    check.expect("a small size warns and cuts the name", page.wait(
        "the size warning", lambda: "whole template" in page.find("#messages").text
        and page.find("#name").get_attribute("class") == "cut"
        and "Does not fit in 20 bytes" in page.status()))
    page.set_value("size", "")
    # An event id that names no file is not sent: the page says so.
    validity = {}
    for value in ("a/b", "..", ".", "door.1"):
        page.set_value("event_id", value)
        validity[value] = page.js("return document.getElementById('event_id').validity.valid")
    check.expect("event ids are checked in the page",
                 validity == {"a/b": False, "..": False, ".": False, "door.1": True}, validity)
    page.set_value("event_id", "")
    check_page_rules(page, check, base)
    # The states in which the camera gives no name come last: they provoke
    # refused requests, and the last one stops the web server.
    check_states(page, check, args, stop_server)
    return check.failures


def main():
    parser = argparse.ArgumentParser()
    for option in ("--server", "--web", "--cgi", "--work", "--sequence-dir", "--screenshots"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    for program in ("chromium", "chromedriver", "busybox"):
        if shutil.which(program) is None:
            return skip_or_fail(f"{program} is not installed (scripts/install-deps test)")
    try:
        import selenium  # noqa: F401
    except ImportError:
        return skip_or_fail("python3-selenium is not installed (scripts/install-deps test)")

    # The page sits in the camera's flash.
    size = sum(os.path.getsize(os.path.join(args.web, f)) for f in os.listdir(args.web))
    if size >= 50 * 1024:
        print(f"FAIL the page's files take {size} bytes, more than 50 KiB")
        return 1

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    os.makedirs(args.screenshots, exist_ok=True)
    vaultline = os.path.join(args.work, "vaultline")
    os.makedirs(vaultline)
    with open(os.path.join(vaultline, "FAN_0"), "w") as f:
        f.write("text FAN STATUS=running\n")
    env = dict(os.environ, TZ="UTC", VAULTLINE_DIR=vaultline)
    server, base = start_server(args, env)

    def stop_server():
        server.terminate()
        server.wait()
    driver = None
    try:
        driver = chromium(args)
        failures = run_checks(driver, base, args, stop_server)
    finally:
        if driver is not None:
            driver.quit()
        stop_server()
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
