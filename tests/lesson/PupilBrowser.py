#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Pupils with only a browser: the pupil's page in Debian's Chromium, headless, through
chromedriver, on the real lesson server started as a process on the loopback address. The
teacher's console shows the join link in letters and as a QR code that reads back (zbarimg) as
the link; one pupil joins by that link, waits for the teacher, and takes the whole test with the mouse (a reload
in the middle carries the same attempt on); another types the code and takes it with the keyboard
alone (1 to 4 and а to г, Enter and Space). Each result window's numbers, grade, wrong list and
log are checked against the answers given; a question and an answer made to look like HTML show
as those characters; at 360, 768 and 1280 pixels wide nothing is cut and nothing scrolls
sideways. With --axe (axe-core's axe.min.js, from the npm registry: tests/npm), every screen of
the page, the message box included, is checked for accessibility: no violation of the serious or
critical kind. Nothing the page does may break its Content-Security-Policy or raise a script
error.

Usage: PupilBrowser.py --server viradava-urok --t4t t4t [--axe axe.min.js] [--screenshots DIR]
                       [--keep]
Exits 77 (skipped) with the reason when Chromium, chromedriver or Selenium is missing."""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "console"))
import ConsoleBrowser as cb  # noqa: E402  (the server and Chromium as the console's test starts them)

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

QUESTIONS = 5
RIGHT = [2, 4, 1, 3, 2]
HOSTILE_QUESTION = '<img src=x onerror="document.title=\'взлом\'">Столица?'
HOSTILE_ANSWER = "<b>Париж</b> & <i>Лион</i>"
# The screenshots for README show an ordinary test.
PLAIN_QUESTION = "Какой город — столица Франции?"
PLAIN_ANSWER = "Париж"
MOUSE = [2, 1, 1, 3, 4]      # 3 of 5 right: wrong 2 and 5, grade 3
KEYBOARD = [4, 4, 1, 3, 2]   # 4 of 5 right: wrong 1, grade 4
WIDTHS = [360, 768, 1280]
SKY_BLUE = "rgba(166, 202, 240, 1)"
LIME = "rgba(0, 255, 0, 1)"
BLUE = "rgba(0, 0, 255, 1)"
BLACK = "rgba(0, 0, 0, 1)"


def question_text(n, plain):
    if n == 2:
        return PLAIN_QUESTION if plain else HOSTILE_QUESTION
    return f"Вопрос {n}: сколько будет {n} + {n}?"


def answer_text(n, k, plain):
    if n == 2 and k == 1:
        return PLAIN_ANSWER if plain else HOSTILE_ANSWER
    return f"Ответ {n}.{k}"


def visible(driver, element_id):
    return driver.find_element(By.ID, element_id).is_displayed()


def css(driver, element_id, prop):
    return driver.find_element(By.ID, element_id).value_of_css_property(prop)


def size(driver, width, height=900):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 800})


def layout_problems(driver):
    """What is cut or scrolls sideways in the section shown."""
    return driver.execute_script("""
        const root = document.documentElement;
        const problems = [];
        if (root.scrollWidth > root.clientWidth)
            problems.push('scrolls sideways: ' + root.scrollWidth + ' > ' + root.clientWidth);
        const shown = [...document.querySelectorAll('main > section')].find(s => !s.hidden);
        for (const node of shown.querySelectorAll('*')) {
            const box = node.getBoundingClientRect();
            if (box.width === 0 || getComputedStyle(node).position === 'absolute' &&
                node.classList.contains('sr-only'))
                continue;
            if (box.left < -0.5 || box.right > root.clientWidth + 0.5)
                problems.push((node.id || node.tagName) + ' at ' + box.left + '..' + box.right);
        }
        return problems;""")


def wait_question(driver, number, failures):
    return cb.wait(driver, lambda: visible(driver, "testing") and
                   cb.text(driver, "number") == str(number),
                   f"question {number} is shown", failures)


def result_of(driver):
    return {
        "test": cb.text(driver, "resultTestName"), "total": cb.text(driver, "resultTotal"),
        "right": cb.text(driver, "resultRight"), "grade": cb.text(driver, "resultGrade"),
        "wrong": driver.find_element(By.ID, "resultWrong").get_attribute("textContent"),
        "log": driver.find_element(By.ID, "log").get_property("value"),
        "logShown": visible(driver, "log"),
        "marks": [t.text for t in driver.find_elements(By.CSS_SELECTOR, "#chart text")],
    }


def check_result(driver, server, answers, who, failures, plain):
    wrong = [n for n in range(1, QUESTIONS + 1) if answers[n - 1] != RIGHT[n - 1]]
    right = QUESTIONS - len(wrong)
    cb.wait(driver, lambda: visible(driver, "result"), f"{who}: the result window", failures)
    shown = result_of(driver)
    failures.check(shown["test"] == "geografiya.t4t", f"{who}: the test's name: {shown}")
    failures.check(shown["total"] == str(QUESTIONS), f"{who}: the total: {shown}")
    failures.check(shown["right"] == str(right), f"{who}: {right} right: {shown}")
    failures.check(shown["grade"] == cb.grade(right, QUESTIONS),
                   f"{who}: the grade {cb.grade(right, QUESTIONS)}: {shown}")
    failures.check(shown["wrong"] == "".join(f" {n}" for n in wrong),
                   f"{who}: the wrong list {wrong}: {shown['wrong']!r}")
    lines = shown["log"].split("\n")
    failures.check(len(lines) >= 6 * len(wrong) - 1 and shown["logShown"],
                   f"{who}: six log lines a wrong answer: {lines}")
    for n in wrong:
        failures.check(f"{answers[n - 1]} - {question_text(n, plain)}" in lines,
                       f"{who}: the log names question {n} with the answer chosen: {lines}")
        for k in range(1, 5):
            failures.check(f"{answers[n - 1]} - {answer_text(n, k, plain)}" in lines,
                           f"{who}: the log holds answer {n}.{k}: {lines}")
    # The page shows what the server's result says, line for line.
    token = json.loads(driver.execute_script(
        "return sessionStorage.getItem('viradava-lesson')"))["token"]
    request = urllib.request.Request(f"http://127.0.0.1:{server.port}/api/v1/attempt",
                                     headers={"Authorization": "Bearer " + token})
    with urllib.request.urlopen(request, timeout=10) as reply:
        result = json.loads(reply.read())["result"]
    failures.check(lines == result["log"], f"{who}: the log is the server's: {result['log']}")
    share = right / QUESTIONS * 100
    expected = sorted([f"{share:g} %".replace(".", ","), f"{100 - share:g} %".replace(".", ",")])
    failures.check(sorted(m for m in shown["marks"] if m.endswith("%")) == expected,
                   f"{who}: the chart's marks {expected}: {shown['marks']}")
    failures.check("Правильно" in shown["marks"] and "Неправильно" in shown["marks"],
                   f"{who}: the chart's legend: {shown['marks']}")


# The keys of a Russian layout as the keyboard sends them (chromedriver's own typing of a
# Cyrillic letter carries no key), by their place on the keyboard.
RUSSIAN = {"а": ("KeyF", 70), "б": ("Comma", 188), "в": ("KeyD", 68), "г": ("KeyU", 85)}


def press(driver, key):
    if key.lower() not in RUSSIAN:
        return driver.switch_to.active_element.send_keys(key)
    code, virtual = RUSSIAN[key.lower()]
    for kind in ("keyDown", "keyUp"):
        event = {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": virtual}
        if kind == "keyDown":
            event.update(text=key, unmodifiedText=key)
        driver.execute_cdp_cmd("Input.dispatchKeyEvent", event)


def pick_colours(driver, picked):
    return all(
        css(driver, f"box{k}", "background-color") == (LIME if k == picked else SKY_BLUE) and
        css(driver, f"answer{k}", "color") == (BLUE if k == picked else BLACK)
        for k in range(1, 5))


def shots(driver, directory, name, failures):
    """The page at a phone's, a tablet's and a laptop's width: nothing cut, no sideways scroll;
    a screenshot of the whole page at each into directory, when given."""
    for width in WIDTHS:
        size(driver, width)
        time.sleep(0.2)
        problems = layout_problems(driver)
        failures.check(not problems, f"{name} at {width} px: nothing cut: {problems}")
        if directory:
            size(driver, width, 300)
            time.sleep(0.2)
            height = driver.execute_script("return document.documentElement.scrollHeight")
            size(driver, width, max(height, 300))
            time.sleep(0.2)
            driver.save_screenshot(os.path.join(directory, f"pupil-{name}-{width}.png"))
    size(driver, 1280)


def accessible(driver, args, screen, failures):
    """axe-core's check of the page as it stands: no serious or critical violation."""
    if not args.axe:
        return
    if not driver.execute_script("return !!window.axe"):
        # Put in through the driver, as a tool is: the page's own policy lets no other script in.
        with open(args.axe, encoding="utf-8") as source:
            driver.execute_script(source.read())
    found = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        axe.run(document, {resultTypes: ['violations']}).then(
            (r) => done(r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
                           .map((v) => v.id + ' (' + v.impact + '): ' +
                                v.nodes.map((n) => n.target.join(' ')).join(', '))),
            (e) => done(['axe failed: ' + e]));""")
    failures.check(not found, f"{screen}: no serious or critical accessibility violation: {found}")
    checked.append(screen)


checked = []


def run(args, work, failures):
    plain = bool(args.screenshots)
    source_path = os.path.join(work, "urok.txt")
    with open(source_path, "w", encoding="utf-8") as source:
        source.write(f"[INFO]\nNumberOfQuestions={QUESTIONS}\n")
        for n in range(1, QUESTIONS + 1):
            source.write(f"[Question_{n}]\nQuestion={question_text(n, plain)}\n")
            for k in range(1, 5):
                source.write(f"Answer_{k}={answer_text(n, k, plain)}\n")
            source.write(f"Right={RIGHT[n - 1]}\n")
    test = os.path.join(work, "geografiya.t4t")
    subprocess.run([args.t4t, "encrypt", source_path, test, "--key", cb.KEY], check=True,
                   capture_output=True)
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    server = cb.Server(args.server, test, work)
    driver = None
    try:
        base = f"http://127.0.0.1:{server.port}/"
        with urllib.request.urlopen(base, timeout=10) as reply:
            policy = reply.headers.get("Content-Security-Policy", "")
            page = reply.read().decode()
        failures.check("script-src 'sha256-" in policy and "unsafe" not in policy and
                       "default-src 'none'" in policy,
                       f"the page is served with its hashed policy (got {policy!r})")
        failures.check("Фамилия и имя" in page, "the page is the pupil's")
        code = server.snapshot()["code"]
        # The join link's request is the console's: its token wanted, never on the pupils' port.
        for url, token, status in [(server.base + "/api/v1/console/join", "0" * 32, 401),
                                   (base + "api/v1/console/join", server.token, 404)]:
            try:
                urllib.request.urlopen(urllib.request.Request(
                    url, headers={"Authorization": "Bearer " + token}), timeout=10)
                got = 200
            except urllib.error.HTTPError as error:
                got = error.code
            failures.check(got == status, f"{url} with that token is {status} (got {got})")

        driver = cb.browser(work, downloads)
        size(driver, 1280)
        # The console shows the join link in letters and as a QR code that reads as the link.
        link = base + "?code=" + code
        driver.get(server.console)
        cb.wait(driver, lambda: cb.text(driver, "join-link") == link,
                f"the console shows the join link {link}", failures)
        qr = driver.find_element(By.ID, "join-qr")
        cb.wait(driver, lambda: qr.is_displayed() and
                driver.execute_script("return arguments[0].naturalWidth", qr) > 0,
                "the console shows the link's QR code", failures)
        failures.check(qr.size["width"] >= 190, f"the QR code is large: {qr.size}")
        zbarimg = shutil.which("zbarimg")
        if zbarimg:
            picture = os.path.join(work, "qr.png")
            qr.screenshot(picture)
            read = subprocess.run([zbarimg, "--raw", "-q", picture], capture_output=True,
                                  text=True)
            failures.check(read.stdout.strip() == link,
                           f"the QR code reads as the join link: {read.stdout!r}")
        else:
            print("The QR code was not read back (zbarimg of zbar-tools is missing).")
        # The join link opens the pupil's page with the code filled in.
        driver.get(link)
        cb.wait(driver, lambda: visible(driver, "join"), "the name box is shown", failures)
        failures.check(driver.find_element(By.ID, "code").get_property("value") == code,
                       "the join link fills the code in")
        failures.check(cb.text(driver, "lessonTitle") == cb.TITLE, "the lesson's title")
        accessible(driver, args, "the name box", failures)
        # The server's own check of the name, as the pupil's program's box says it.
        driver.find_element(By.ID, "class").send_keys("7Б")
        driver.find_element(By.ID, "joinButton").click()
        cb.wait(driver, lambda: cb.text(driver, "joinProblem") != "",
                "an empty name is refused with the name box's reason", failures)
        refused = cb.text(driver, "joinProblem")
        driver.find_element(By.ID, "name").send_keys("Иванов Пётр")
        code_box = driver.find_element(By.ID, "code")
        code_box.clear()
        code_box.send_keys("000000" if code != "000000" else "111111")
        driver.find_element(By.ID, "joinButton").click()
        cb.wait(driver, lambda: cb.text(driver, "joinProblem") == "Неверный код урока.",
                f"a wrong code is refused (before: {refused!r})", failures)
        code_box.clear()
        code_box.send_keys(code)
        driver.find_element(By.ID, "joinButton").click()
        cb.wait(driver, lambda: visible(driver, "waiting"), "the pupil waits for the teacher",
                failures)
        accessible(driver, args, "the wait", failures)
        server.call("POST", "/api/v1/console/start")

        # The mouse.
        for n in range(1, QUESTIONS + 1):
            if not wait_question(driver, n, failures):
                break
            failures.check(cb.text(driver, "question") == question_text(n, plain) and
                           cb.text(driver, "answer1") == answer_text(n, 1, plain),
                           f"question {n}'s texts as characters: {cb.text(driver, 'question')!r}")
            failures.check(cb.text(driver, "total") == str(QUESTIONS), "the total is shown")
            if n == 1:
                failures.check(pick_colours(driver, 0), "nothing picked: all boxes sky blue")
                driver.find_element(By.ID, "confirm").click()
                cb.wait(driver, lambda: visible(driver, "messageBox") and
                        cb.text(driver, "messageText") == "Выбери ответ.",
                        "confirming with nothing picked says «Выбери ответ.»", failures)
                accessible(driver, args, "the message box", failures)
                driver.find_element(By.ID, "messageOk").click()
                cb.wait(driver, lambda: not visible(driver, "messageBox"), "OK closes it",
                        failures)
                driver.find_element(By.ID, "box3").click()
                failures.check(pick_colours(driver, 3), "a picked box is lime, its answer blue")
                accessible(driver, args, "the testing window", failures)
                # Clicking an answer's text picks nothing.
                driver.find_element(By.ID, "answer1").click()
                failures.check(pick_colours(driver, 3), "an answer's text picks nothing")
            if n == 2 and not plain:
                failures.check(not driver.find_elements(By.CSS_SELECTOR, "main img, main b, main i"),
                               "a question made of HTML is never HTML")
                failures.check(driver.title == "Viradava - Ученик", "and runs nothing")
            if n == 3:
                # A reload in the middle carries the same attempt on.
                token = driver.execute_script("return sessionStorage.getItem('viradava-lesson')")
                driver.refresh()
                wait_question(driver, 3, failures)
                failures.check(driver.execute_script(
                    "return sessionStorage.getItem('viradava-lesson')") == token,
                    "the reload keeps the token")
                failures.check(pick_colours(driver, 0), "after the reload nothing is picked")
            driver.find_element(By.ID, f"box{MOUSE[n - 1]}").click()
            driver.find_element(By.ID, "confirm").click()
        check_result(driver, server, MOUSE, "the mouse", failures, plain)
        accessible(driver, args, "the result window", failures)
        pupils = server.snapshot()["pupils"]
        failures.check(len(pupils) == 1 and pupils[0]["name"] == "Иванов Пётр" and
                       pupils[0]["state"] == "finished" and pupils[0]["grade"] == "3",
                       f"the console sees the browser pupil's attempt: {pupils}")
        shots(driver, args.screenshots, "result", failures)

        # The keyboard alone, in a tab of its own (its own sessionStorage).
        driver.switch_to.new_window("tab")
        size(driver, 1280)
        driver.get(base)
        cb.wait(driver, lambda: visible(driver, "join") and
                driver.switch_to.active_element.get_attribute("id") == "code",
                "the code box has the focus", failures)
        driver.switch_to.active_element.send_keys(code, Keys.TAB)
        driver.switch_to.active_element.send_keys("Петрова Анна", Keys.TAB)
        driver.switch_to.active_element.send_keys("7Б", Keys.ENTER)
        keys = ["4", "г", "1", "в", "Б"]
        confirms = [Keys.ENTER, Keys.SPACE, Keys.ENTER, Keys.SPACE, Keys.ENTER]
        for n in range(1, QUESTIONS + 1):
            if not wait_question(driver, n, failures):
                break
            if n == 2:
                driver.switch_to.active_element.send_keys(Keys.SPACE)
                cb.wait(driver, lambda: visible(driver, "messageBox"),
                        "Space with nothing picked says «Выбери ответ.»", failures)
                time.sleep(0.3)
                failures.check(visible(driver, "messageBox"),
                               "the release of that Space does not close the message box")
                driver.switch_to.active_element.send_keys(Keys.ENTER)
                cb.wait(driver, lambda: not visible(driver, "messageBox"),
                        "Enter closes the message box", failures)
            press(driver, keys[n - 1])
            failures.check(pick_colours(driver, KEYBOARD[n - 1]),
                           f"the key {keys[n - 1]!r} picks answer {KEYBOARD[n - 1]}")
            if n == 3:
                shots(driver, args.screenshots, "testing", failures)
            driver.switch_to.active_element.send_keys(confirms[n - 1])
        check_result(driver, server, KEYBOARD, "the keyboard", failures, plain)
        shots(driver, None, "the keyboard's result", failures)
        # The refused joins above are answers the page expected.
        errors = [e for e in cb.script_errors(driver)
                  if not re.search(r"/api/v1/join - Failed to load resource: .* (422|403)", e)]
        failures.check(not errors, f"no policy refused and no script error: {errors}")
    finally:
        if driver:
            driver.quit()
        server.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--t4t", required=True)
    parser.add_argument("--axe", help="axe-core's axe.min.js, for the accessibility check")
    parser.add_argument("--screenshots", help="a folder for the page's screenshots")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    if not os.access(cb.CHROMIUM, os.X_OK):
        cb.skip("Chromium is not installed (Debian's package chromium)")
    if not os.access(cb.DRIVER, os.X_OK):
        cb.skip("chromedriver is not installed (Debian's package chromium-driver)")
    if args.screenshots:
        os.makedirs(args.screenshots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="viradava-pupil-")
    failures = cb.Failures()
    try:
        run(args, work, failures)
    except Exception as error:  # the failure's cause, with the server's log beside it
        failures.append(f"{type(error).__name__}: {error}")
        print(f"FAILED: {type(error).__name__}: {error}", flush=True)
    if failures:
        log = os.path.join(work, "server.log")
        if os.path.exists(log):
            print("--- server.log")
            print(open(log, encoding="utf-8").read()[-4000:])
        print(f"{len(failures)} failure(s); work folder: {work}")
        return 1
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    print("Two pupils took the test in Chromium, with the mouse and with the keyboard.")
    if args.axe:
        print("No serious or critical accessibility violation in: " + ", ".join(checked) + ".")
    else:
        print("The accessibility check was not run (no --axe).")
    return 0


if __name__ == "__main__":
    sys.exit(main())
