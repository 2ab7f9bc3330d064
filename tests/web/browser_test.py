#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The template editor in a real browser: starts the real web server
(scripts/editor-httpd, busybox httpd) on a free loopback port with the CGI,
and drives headless Chromium through chromium-driver.

    browser_test.py --server scripts/editor-httpd --web web --cgi PATH --work DIR
                    --screenshot editor.png

Exit status 77 (skipped) when no browser is installed, except under CI,
where that is a failure.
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
                 "--disable-sync", "--disable-dev-shm-usage",
                 f"--user-data-dir={tempfile.mkdtemp(dir=args.work, prefix='profile-')}",
                 "--window-size=1200,1000"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)


# Counts the page's preview requests in flight, and can hold each answer
# back for window.previewDelay milliseconds; notes violations of the page's
# content security policy.
COUNT_PREVIEWS = """
(() => {
  window.policyViolations = [];
  document.addEventListener('securitypolicyviolation',
                            (e) => window.policyViolations.push(e.violatedDirective));
  const fetchNow = window.fetch.bind(window);
  window.previews = { inFlight: 0, most: 0, sent: 0 };
  window.fetch = async (url, options) => {
    const counts = window.previews;
    if (!String(url).includes('op=preview')) return fetchNow(url, options);
    counts.sent++;
    counts.most = Math.max(counts.most, ++counts.inFlight);
    try {
      const response = await fetchNow(url, options);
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
        print(("ok   " if condition else "FAIL ") + what + (f": {detail}" if detail and not condition else ""))
        if not condition:
            self.failures.append(what)


def wait_for(driver, what, predicate, timeout=10):
    from selenium.common.exceptions import StaleElementReferenceException, TimeoutException
    from selenium.webdriver.support.ui import WebDriverWait
    # The page redraws its lists on every answer: an element found a moment
    # ago may be gone, so such a lookup is tried again.
    wait = WebDriverWait(driver, timeout, poll_frequency=0.05,
                         ignored_exceptions=[StaleElementReferenceException])
    try:
        return wait.until(predicate)
    except TimeoutException:
        print(f"FAIL timed out waiting for {what}")
        return None


def set_template(driver, text, cursor=None):
    """Types text into the emptied template field, as a user does."""
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    field = driver.find_element(By.ID, "template")
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys(Keys.DELETE)
    if text:
        field.send_keys(text)
    if cursor is not None:
        driver.execute_script("arguments[0].setSelectionRange(arguments[1], arguments[1])", field,
                              cursor)
    return field


def name_is(driver, expected):
    from selenium.webdriver.common.by import By
    return driver.find_element(By.ID, "name").text == expected


def run_checks(driver, base, args):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    check = Checks()
    driver.get_log("performance")  # what the browser's own start page asked for
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": COUNT_PREVIEWS})
    driver.get(base)

    # A code chosen before the field was touched, or after tabbing into it
    # (which selects all of it), is added at the end: the template stays.
    def template_value():
        return driver.execute_script("return document.getElementById('template').value")
    start = template_value()
    code = wait_for(driver, "the catalogue",
                    lambda d: d.find_element(By.CSS_SELECTOR, 'button.code[data-code="#u"]'))
    code.click()
    untouched = template_value()
    wait_for(driver, "the pieces", lambda d: d.find_elements(By.CSS_SELECTOR, "#pieces .piece"))
    driver.execute_script("document.querySelector('#pieces .piece').focus()")
    ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
    tabbed_in = driver.execute_script("return document.activeElement.id")
    driver.find_element(By.CSS_SELECTOR, 'button.code[data-code="#e"]').send_keys(Keys.ENTER)
    check.expect("a code is added at the end of a field not yet edited",
                 untouched == start + "#u" and tabbed_in == "template"
                 and template_value() == start + "#u#e", [untouched, tabbed_in, template_value()])

    # The example values give the typical name; the capture time is fixed.
    driver.find_element(By.CSS_SELECTOR, "#examples summary").click()
    time_field = driver.find_element(By.ID, "time")
    time_field.send_keys("1234567890:250000")
    field = set_template(driver, "#e_%Y%m%d_%H%M%S_%f_#s.jpg")
    check.expect("typing a template shows its name",
                 wait_for(driver, "the name", lambda d: name_is(d, "Front_20090213_233130_25_00001.jpg")))
    kinds = [p.get_attribute("class") for p in driver.find_elements(By.CSS_SELECTOR, "#pieces .piece")]
    check.expect("pieces are coloured by kind",
                 kinds[:3] == ["piece kind-code", "piece kind-literal", "piece kind-strftime"], kinds)
    first = driver.find_element(By.CSS_SELECTOR, "#pieces .piece")
    first.click()  # focus: the description shows
    tip = first.find_element(By.CSS_SELECTOR, ".tip")
    check.expect("a piece's description shows on focus",
                 tip.is_displayed() and "the event name" in tip.text, tip.text)

    # Typing while an answer is slow: one request at a time, and the name
    # shown at the end is the last template's.
    driver.execute_script("window.previewDelay = 400;"
                          "window.previews = { inFlight: 0, most: 0, sent: 0 }")
    field = set_template(driver, "")
    for key in "abcde":
        field.send_keys(key)
        time.sleep(0.2)
    check.expect("the last answer wins", wait_for(driver, "the name abcde",
                                                  lambda d: name_is(d, "abcde")))
    counts = driver.execute_script("window.previewDelay = 0; return window.previews")
    check.expect("at most one preview request in flight",
                 counts["most"] == 1 and 2 <= counts["sent"] < 5, counts)

    # An unknown code after a character of two UTF-16 units (pasted: the
    # driver types only characters of the BMP): the warning and the mark in
    # the mirror sit on "#q".
    set_template(driver, "ab")
    driver.execute_script("document.execCommand('insertText', false, arguments[0])", "😀#qz")
    warning = wait_for(driver, "the #q warning", lambda d: [
        w for w in d.find_elements(By.CSS_SELECTOR, "#warnings li") if "#q" in w.text])
    check.expect("an unknown code is warned about", bool(warning),
                 driver.execute_script("return document.getElementById('template').value") + " / " +
                 driver.find_element(By.ID, "warnings").text)
    if warning:
        at = warning[0].find_element(By.CSS_SELECTOR, "button.at")
        check.expect("the warning gives the place of #q",
                     (at.get_attribute("data-start"), at.get_attribute("data-end")) == ("4", "6")
                     and at.text == "positions 5–6", at.text)
        marks = driver.find_elements(By.CSS_SELECTOR, "#mirror mark")
        mirror = driver.find_element(By.ID, "mirror").get_attribute("textContent")
        check.expect("the mirror marks #q", [m.get_attribute("textContent") for m in marks] == ["#q"]
                     and mirror.startswith("ab😀#qz"), mirror)
        at.click()
        selected = driver.execute_script(
            "const f = document.getElementById('template'); return [f.selectionStart, f.selectionEnd]")
        check.expect("choosing the warning selects #q", selected == [4, 6], selected)

    # "#TC" takes the first byte of "Ä": the pieces show the field's own
    # characters, never the stray byte, and the code says it splits one.
    set_template(driver, "#TCÄx")

    def split_pieces(d):
        pieces = d.find_elements(By.CSS_SELECTOR, "#pieces .piece")
        texts = [p.find_element(By.CSS_SELECTOR, "code").get_attribute("textContent")
                 for p in pieces]
        return pieces if texts == ["#TC", "Äx"] else None
    pieces = wait_for(driver, "the pieces of #TCÄx", split_pieces)
    check.expect("a code that splits a character shows the field's characters", bool(pieces),
                 [p.text for p in driver.find_elements(By.CSS_SELECTOR, "#pieces .piece")])
    if pieces:
        tip = pieces[0].find_element(By.CSS_SELECTOR, ".tip").get_attribute("textContent")
        check.expect("and says that it splits a character", "splits a character" in tip, tip)

    # Choosing a catalogue code inserts it at the cursor; a numbered one
    # leaves its number selected.
    set_template(driver, "abcd", cursor=2)
    driver.find_element(By.CSS_SELECTOR, 'button.code[data-code="#e"]').click()
    value = driver.execute_script("return document.getElementById('template').value")
    check.expect("a chosen code goes in at the cursor", value == "ab#ecd", value)
    check.expect("then the name", wait_for(driver, "the name of ab#ecd", lambda d: name_is(d, "abFrontcd")))
    # By keyboard: Enter on a focused code inserts it the same way.
    driver.find_element(By.CSS_SELECTOR, 'button.code[data-code="#TC"]').send_keys(Keys.ENTER)
    state = driver.execute_script(
        "const f = document.getElementById('template');"
        "return [f.value, f.selectionStart, f.selectionEnd, document.activeElement === f]")
    check.expect("a numbered code leaves its number selected", state == ["ab#e#TC1cd", 7, 8, True], state)

    # By keyboard alone: the pieces and the catalogue are one tab stop each,
    # the arrow keys move within them, Enter inserts the focused code.
    examples = "document.getElementById('examples').open = "
    driver.execute_script(examples + "false")
    # (#s has no warning: a warning of the list would be a tab stop too.)
    field = set_template(driver, "#s_x")
    wait_for(driver, "the name of #s_x", lambda d: name_is(d, "00001_x"))
    field.send_keys(Keys.END)

    def focused():
        return driver.execute_script(
            "const a = document.activeElement;"
            "return a.id || a.dataset.code || (a.classList.contains('piece') ? "
            "'piece ' + a.querySelector('code').textContent : a.tagName)")

    def press(key, shift=False):
        actions = ActionChains(driver)
        if shift:
            actions.key_down(Keys.SHIFT).send_keys(key).key_up(Keys.SHIFT)
        else:
            actions.send_keys(key)
        actions.perform()
        return focused()

    codes = driver.execute_script(
        "return [...document.querySelectorAll('button.code')].map(b => b.dataset.code)")
    tabs = [press(Keys.TAB) for _ in range(4)]
    check.expect("Tab passes the pieces and the catalogue in one step each",
                 tabs[:3] == ["piece #s", "SUMMARY", "size"] and tabs[3] in codes, tabs)
    arrows = [press(key) for key in (Keys.HOME, Keys.ARROW_DOWN, Keys.ARROW_RIGHT, Keys.ARROW_UP,
                                     Keys.END, Keys.HOME, Keys.ARROW_LEFT, Keys.ARROW_DOWN)]
    check.expect("the arrow keys, Home and End move between codes",
                 arrows == [codes[0], codes[1], codes[2], codes[1], codes[-1], codes[0], codes[0],
                            codes[1]], arrows)
    back = [press(Keys.TAB, shift=True), press(Keys.TAB, shift=True), press(Keys.TAB),
            press(Keys.TAB)]
    check.expect("the catalogue's tab stop is the code last focused",
                 back == ["size", "SUMMARY", "size", codes[1]], back)
    value = driver.execute_script("return document.getElementById('template').value")
    press(Keys.ENTER)
    inserted = driver.execute_script("return document.getElementById('template').value")
    check.expect("Enter on a code inserts it", inserted == value + codes[1], [value, inserted])
    driver.execute_script(examples + "true")

    # This camera has no sensor data driver: #av is greyed, explained, and
    # inserts nothing; withheld codes are left out; #U1 has a fan.
    greyed = driver.find_element(By.CSS_SELECTOR, 'button.code[data-code="#av"]')
    item = greyed.find_element(By.XPATH, "..")
    colour = greyed.value_of_css_property("color")
    check.expect("a code this camera cannot serve is greyed",
                 greyed.get_attribute("aria-disabled") == "true"
                 and "unavailable" in item.get_attribute("class")
                 and "sensor data driver" in item.text and colour == "rgba(154, 154, 154, 1)",
                 f"{item.get_attribute('class')} {colour} {item.text}")
    before = driver.execute_script("return document.getElementById('template').value")
    greyed.click()
    after = driver.execute_script("return document.getElementById('template').value")
    check.expect("a greyed code inserts nothing", before == after, after)
    check.expect("withheld codes are left out",
                 not driver.find_elements(By.CSS_SELECTOR, 'button.code[data-code="#JC"]'))
    offered_fan = driver.find_element(By.CSS_SELECTOR, 'button.code[data-code="#U"]')
    check.expect("#U is offered with a fan status", offered_fan.get_attribute("aria-disabled") is None)

    # The screenshot for the build folder (and the README): a name, a
    # warning, a piece's description, the event codes and the greyed sensor
    # codes below them.
    set_template(driver, "#e_%Y%m%d_%H%M%S_%f_#s_#q.jpg")
    wait_for(driver, "the screenshot's name",
             lambda d: name_is(d, "Front_20090213_233130_25_00001_#q.jpg"))
    driver.set_window_size(1200, 900)
    driver.find_elements(By.CSS_SELECTOR, "#pieces .piece")[2].click()
    driver.execute_script(
        "window.scrollTo(0, 0);"
        "const codes = document.querySelector('section.catalogue');"
        "const events = document.querySelector('button.code[data-code=\"#e\"]').closest('section');"
        "codes.scrollTop = events.offsetTop - 12;")
    driver.save_screenshot(args.screenshot)
    check.expect("a screenshot is written", os.path.getsize(args.screenshot) > 10000)

    # A buffer too small: the size warning, and the name shown as cut.
    driver.find_element(By.ID, "size").send_keys("32")
    check.expect("a small size warns and cuts the name", wait_for(
        driver, "the size warning",
        lambda d: "whole template" in d.find_element(By.ID, "warnings").text
        and d.find_element(By.ID, "name").get_attribute("class") == "cut"))

    # A template too long to ask about is not sent either.
    set_template(driver, "x")
    driver.execute_script("document.execCommand('insertText', false, arguments[0])", "ä" * 2000)
    check.expect("a template too long is not sent", wait_for(
        driver, "the too long message", lambda d: "too long" in d.find_element(By.ID, "status").text))

    # An event id that names no file is not sent: the page says so.
    event_id = driver.find_element(By.ID, "event_id")
    validity = {}
    for value in ("a/b", "..", ".", "door.1"):
        event_id.send_keys(Keys.CONTROL, "a")
        event_id.send_keys(value)
        validity[value] = driver.execute_script("return arguments[0].validity.valid", event_id)
    check.expect("event ids are checked in the page",
                 validity == {"a/b": False, "..": False, ".": False, "door.1": True}, validity)
    event_id.send_keys(Keys.CONTROL, "a")
    event_id.send_keys(Keys.DELETE)

    # Readable at 320 px: nothing wider than the window, not even a piece
    # of literal text longer than a line.
    set_template(driver, "#e_" + "x" * 60 + " y_%Y")
    wait_for(driver, "the long literal's name",
             lambda d: d.find_element(By.ID, "name").text.startswith("Front_xxx"))
    driver.set_window_size(320, 800)
    driver.execute_script("window.scrollTo(0, 0)")
    driver.save_screenshot(os.path.splitext(args.screenshot)[0] + "-320.png")
    width = driver.execute_script(
        "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
    check.expect("nothing wider than 320 px", width[0] <= width[1], width)

    # Every control has a label.
    unlabelled = driver.execute_script(
        "return [...document.querySelectorAll('input')].filter(i => i.labels.length === 0)"
        ".map(i => i.id)")
    check.expect("every field has a label", unlabelled == [], unlabelled)

    # No console message of level error (a failed request or a refused
    # resource shows up there), and nothing requested from elsewhere.
    policy = driver.execute_script(
        "return document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]').content")
    violations = driver.execute_script("return window.policyViolations")
    check.expect("the page holds to default-src 'self'",
                 policy == "default-src 'self'" and violations == [], [policy, violations])
    errors = [e for e in driver.get_log("browser") if e["level"] in ("SEVERE", "ERROR")]
    check.expect("no console error", errors == [], errors)
    urls = set()
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent" and \
                message["params"].get("documentURL", "").startswith(base):
            urls.add(message["params"]["request"]["url"])
    foreign = sorted(u for u in urls if not u.startswith(base))
    check.expect("only the page's own files are requested", foreign == [] and
                 any(u.endswith("/editor.js") for u in urls), foreign or sorted(urls))
    return check.failures


def main():
    parser = argparse.ArgumentParser()
    for option in ("--server", "--web", "--cgi", "--work", "--screenshot"):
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
    vaultline = os.path.join(args.work, "vaultline")
    os.makedirs(vaultline)
    with open(os.path.join(vaultline, "FAN_0"), "w") as f:
        f.write("text FAN STATUS=running\n")
    env = dict(os.environ, TZ="UTC", VAULTLINE_DIR=vaultline)
    server, base = start_server(args, env)
    driver = None
    try:
        driver = chromium(args)
        failures = run_checks(driver, base, args)
    finally:
        if driver is not None:
            driver.quit()
        server.terminate()
        server.wait()
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
