#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The teacher's console in a real browser: Debian's Chromium, headless, driven through
chromedriver, on the real lesson server started as a process on the loopback address. A teacher
runs a lesson: opens the console's address, sees the code and the pupils join (one with a name
made to look like HTML; also in a tab without WebSocket, which asks instead), starts the lesson
from the keyboard, watches three pupils (clients of
the real protocol) answer and the share of right answers per question grow, lets a pupil who
lost their machine join again, ends the lesson after cancelling once, and exports the CSV, whose
rows are checked. A console opened with a wrong token is refused. With --axe (axe-core's
axe.min.js, from the npm registry: tests/npm) every state of the page (waiting, the lesson
running, the question before the end, ended, refused) is checked for accessibility: no
violation of the serious or critical kind. Nothing the page does may break its
Content-Security-Policy or raise a script error.

Usage: ConsoleBrowser.py --server viradava-urok --t4t t4t [--axe axe.min.js] [--screenshots DIR]
                         [--keep]
Exits 77 (skipped) with the reason when Chromium, chromedriver or Selenium is missing."""

import argparse
import csv
import glob
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lesson"))
SKIP = 77
KEY = "4660,17185,48879"
QUESTIONS = 5
RIGHT = [2, 4, 1, 3, 2]
TITLE = "География, 7 класс"
HOSTILE = '<img src=x onerror="document.title=1">Сидоров'
# The third pupil's name in the screenshots for README, which show the console as a teacher sees
# it on an ordinary day.
PLAIN = "Сидоров Илья"

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"


def skip(reason):
    print(f"SKIPPED: {reason}")
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    skip("python3-selenium is not installed (Debian's package, for the system's python3)")

import lesson_pupil  # noqa: E402  (tests/lesson, the pupil of the protocol)


class Failures(list):
    def check(self, condition, what):
        if not condition:
            print(f"FAILED: {what}", flush=True)
            self.append(what)
        return condition


def grade(right, total):
    share = right / total * 100
    return "5" if share > 80 else "4" if share > 64 else "3" if share > 50 else "2"


class Server:
    """viradava-urok on the loopback address, as the teacher starts it (without the browser)."""

    def __init__(self, binary, test, work):
        self.data = os.path.join(work, "data")
        os.makedirs(self.data, mode=0o700)
        self.port = lesson_pupil.free_port()
        self.log = open(os.path.join(work, "server.log"), "w", encoding="utf-8")
        env = dict(os.environ, HOME=self.data, XDG_DATA_HOME=self.data,
                   XDG_CONFIG_HOME=self.data, XDG_RUNTIME_DIR=self.data, BROWSER="true")
        env.pop("DISPLAY", None)
        self.process = subprocess.Popen(
            [binary, test, "--key", KEY, "--port", str(self.port), "--listen", "127.0.0.1",
             "--title", TITLE, "--data-dir", self.data, "--no-browser"],
            stdout=subprocess.PIPE, stderr=self.log, text=True, env=env)
        self.console = None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            line = self.process.stdout.readline()
            if not line:
                break
            self.log.write(line)
            found = re.search(r"http://127\.0\.0\.1:\d+/console#[0-9a-f]{32}", line)
            if found:
                self.console = found.group(0)
                break
        if not self.console:
            raise RuntimeError("the server gave no console address; see server.log")
        # The rest of what it prints goes to the log.
        threading.Thread(target=self.drain, daemon=True).start()
        self.base, self.token = self.console.split("#")
        self.base = self.base[: -len("/console")]

    def drain(self):
        for line in self.process.stdout:
            self.log.write(line)
            self.log.flush()

    def call(self, method, path, token=None):
        request = urllib.request.Request(
            self.base + path, method=method, data=b"" if method == "POST" else None,
            headers={"Authorization": "Bearer " + (token or self.token)})
        with urllib.request.urlopen(request, timeout=10) as reply:
            return reply.status, dict(reply.headers), reply.read()

    def snapshot(self):
        return json.loads(self.call("GET", "/api/v1/console/lesson")[2])

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


def browser(work, downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    arguments = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + os.path.join(work, "profile"),
                 "--window-size=1366,900", "--lang=ru"]
    # Chromium's sandbox cannot run as root; elsewhere it stays on.
    if os.geteuid() == 0:
        arguments.append("--no-sandbox")
    for argument in arguments:
        options.add_argument(argument)
    options.add_experimental_option("prefs", {
        "download.default_directory": downloads,
        "download.prompt_for_download": False,
        "intl.accept_languages": "ru",
    })
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    log = os.path.join(work, "chromedriver.log")
    try:
        service = Service(DRIVER, log_output=log)  # Selenium 4.11 and later
    except TypeError:
        service = Service(DRIVER, log_path=log)  # Debian 12's 4.8
    return webdriver.Chrome(service=service, options=options)


def text(driver, element_id):
    return driver.find_element(By.ID, element_id).text


def pupil_rows(driver):
    rows = []
    for tr in driver.find_elements(By.CSS_SELECTOR, "#pupils tr"):
        cells = [td.text for td in tr.find_elements(By.TAG_NAME, "td")]
        rows.append(cells)
    return rows


def row_of(driver, name):
    for cells in pupil_rows(driver):
        if cells and cells[0] == name:
            return cells
    return None


def question_rows(driver):
    rows = {}
    for tr in driver.find_elements(By.CSS_SELECTOR, "#questions tr"):
        cells = [c.text for c in tr.find_elements(By.CSS_SELECTOR, "th, td")]
        if cells:
            rows[cells[0]] = cells
    return rows


def wait(driver, condition, what, failures, seconds=15):
    try:
        WebDriverWait(driver, seconds, poll_frequency=0.1).until(lambda d: condition())
        return True
    except TimeoutException:
        failures.check(False, what)
        return False


def shot(driver, directory, name):
    if directory:
        driver.save_screenshot(os.path.join(directory, name))


def script_errors(driver):
    """What the browser logged as an error: a refused policy, a script's exception."""
    errors = []
    for entry in driver.get_log("browser"):
        if entry.get("level") == "SEVERE":
            errors.append(entry.get("message", ""))
    return errors


def accessible(driver, args, screen, failures):
    """axe-core's look at the page as it stands: no serious or critical violation."""
    if not args.axe:
        return
    if not driver.execute_script("return !!window.axe"):
        # Given through the driver, as a tool is: the page's own policy lets no other script run.
        with open(args.axe, encoding="utf-8") as source:
            driver.execute_script(source.read())
    found = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        axe.run(document, {resultTypes: ['violations']}).then(
            (r) => done(r.violations
                .filter((v) => v.impact === 'serious' || v.impact === 'critical')
                .map((v) => v.id + ' (' + v.impact + '): ' +
                     v.nodes.map((n) => n.target.join(' ')).join(', '))),
            (e) => done(['axe failed: ' + e]));""")
    failures.check(not found, f"{screen}: no serious or critical accessibility violation: {found}")


def answer(pupil, question, choice):
    return pupil.request("POST", "/api/v1/answer", {"question": question, "answer": choice},
                         pupil.token)[1]


def run(args, work, failures):
    global HOSTILE
    if args.screenshots:
        HOSTILE = PLAIN
    plain = os.path.join(work, "urok.txt")
    with open(plain, "w", encoding="utf-8") as source:
        source.write(f"[INFO]\nNumberOfQuestions={QUESTIONS}\n")
        for n in range(1, QUESTIONS + 1):
            source.write(f"[Question_{n}]\nQuestion=Вопрос {n}\n")
            for k in range(1, 5):
                source.write(f"Answer_{k}=Ответ {n}.{k}\n")
            source.write(f"Right={RIGHT[n - 1]}\n")
    test = os.path.join(work, "geografiya.t4t")
    subprocess.run([args.t4t, "encrypt", plain, test, "--key", KEY], check=True,
                   capture_output=True)
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)

    server = Server(args.server, test, work)
    driver = None
    try:
        status, headers, page = server.call("GET", "/console")
        policy = {k.lower(): v for k, v in headers.items()}.get("content-security-policy", "")
        failures.check("script-src 'sha256-" in policy and "unsafe" not in policy,
                       f"the console is served with its hashed policy (got {policy!r})")

        driver = browser(work, downloads)
        driver.get(server.console)
        code = server.snapshot()["code"]
        wait(driver, lambda: text(driver, "code") == code,
             f"the console shows the lesson's code {code}", failures)
        failures.check(re.fullmatch(r"\d{6}", code), f"the code is 6 digits: {code}")
        failures.check(driver.find_element(By.ID, "code").accessible_name == " ".join(code),
                       "a screen reader reads the code digit by digit")
        failures.check(server.token not in driver.current_url,
                       "the token is taken out of the address bar")
        failures.check(text(driver, "title") == TITLE, "the lesson's title")
        failures.check("geografiya.t4t" in text(driver, "test") and
                       str(QUESTIONS) in text(driver, "test") + text(driver, "count"),
                       "the test's name and count")
        failures.check("Ждём учеников" in text(driver, "state"), "the lesson waits")
        wait(driver, lambda: text(driver, "link") == "Связь с сервером: есть",
             "the console is live over its WebSocket", failures)
        font = driver.execute_script(
            "return parseFloat(getComputedStyle(document.getElementById('code')).fontSize)")
        failures.check(font >= 56, f"the code is in large digits ({font}px)")
        shot(driver, args.screenshots, "console-waiting.png")
        accessible(driver, args, "the console waiting", failures)
        live_tab = driver.current_window_handle

        # A second tab whose browser has no WebSocket: the console falls back to asking.
        driver.switch_to.new_window("tab")
        polling_tab = driver.current_window_handle
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                               {"source": "window.WebSocket = undefined;"})
        driver.get(server.console)
        wait(driver, lambda: text(driver, "link") == "Связь с сервером: есть (опрос)",
             "without a WebSocket the console asks the server instead", failures)
        driver.switch_to.window(live_tab)

        # Three pupils join.
        names = [("Иванов Пётр", "7Б"), ("Петрова Анна", "7Б"), (HOSTILE, "7А")]
        pupils = [lesson_pupil.Pupil("127.0.0.1", server.port, n, c) for n, c in names]
        for pupil in pupils:
            pupil.join(code)
        wait(driver, lambda: len(pupil_rows(driver)) == 3, "three pupils shown as they join",
             failures)
        for name, group in names:
            cells = row_of(driver, name)
            failures.check(cells is not None and cells[1] == group and cells[3] == "на связи",
                           f"{name} shown with the class and as connected: {cells}")
        failures.check(not driver.find_elements(By.CSS_SELECTOR, "#pupils img"),
                       "a pupil's name is shown as text, never as HTML")
        failures.check(driver.title != "1", "a pupil's name runs nothing")
        wait(driver, lambda: "Вошли" in text(driver, "announcer"),
             "the live region says who joined", failures)
        driver.switch_to.window(polling_tab)
        wait(driver, lambda: len(pupil_rows(driver)) == 3,
             "the asking console shows the pupils who joined", failures)
        driver.close()
        driver.switch_to.window(live_tab)

        # The teacher starts the lesson from the keyboard: Tab to the button, Enter.
        body = driver.find_element(By.TAG_NAME, "body")
        body.click()
        for _ in range(12):
            if driver.switch_to.active_element.get_attribute("id") == "start":
                break
            driver.switch_to.active_element.send_keys(Keys.TAB)
        failures.check(driver.switch_to.active_element.get_attribute("id") == "start",
                       "«Начать урок» is reached with Tab")
        outline = driver.execute_script(
            "return getComputedStyle(document.activeElement).outlineStyle")
        failures.check(outline != "none", "the focused button shows its focus")
        driver.switch_to.active_element.send_keys(Keys.ENTER)
        wait(driver, lambda: "Идёт урок" in text(driver, "state"),
             "the lesson starts from the keyboard", failures)

        # Pupil 1 answers every question right, pupil 2 every one wrong, pupil 3 two right and
        # then loses the machine.
        results = {}

        def take(index, choose):
            results[index] = pupils[index].take(choose, time.monotonic() + 30)

        threads = [
            threading.Thread(target=take, args=(0, lambda q: RIGHT[q["number"] - 1])),
            threading.Thread(target=take, args=(1, lambda q: RIGHT[q["number"] - 1] % 4 + 1)),
        ]
        for thread in threads:
            thread.start()
        third = pupils[2]
        state = third.wait_for_start(time.monotonic() + 10)
        for _ in range(2):
            number = state["question"]["number"]
            state = answer(third, number, RIGHT[number - 1])
        for thread in threads:
            thread.join(40)
        failures.check(results.get(0, {}).get("grade") == "5" and
                       results.get(1, {}).get("grade") == "2",
                       f"the two pupils' results: {results}")

        wait(driver, lambda: (row_of(driver, names[0][0]) or [""] * 5)[4] ==
             f"{QUESTIONS} из {QUESTIONS}, оценка 5", "pupil 1 finished with 5", failures)
        wait(driver, lambda: (row_of(driver, names[1][0]) or [""] * 5)[4] ==
             f"0 из {QUESTIONS}, оценка 2", "pupil 2 finished with 2", failures)
        wait(driver, lambda: (row_of(driver, HOSTILE) or [""] * 5)[2] == "вопрос 3",
             "pupil 3 is on question 3", failures)
        wait(driver, lambda: "Закончили" in text(driver, "announcer"),
             "the live region says who finished", failures, seconds=5)
        # The share of right answers: question 1 answered by all three, two of them right;
        # question 3 by two, one right.
        wait(driver, lambda: question_rows(driver).get("1", [])[1:4] == ["3", "2", "67 %"],
             f"question 1's share: {question_rows(driver).get('1')}", failures)
        wait(driver, lambda: question_rows(driver).get("3", [])[1:4] == ["2", "1", "50 %"],
             f"question 3's share: {question_rows(driver).get('3')}", failures)
        shot(driver, args.screenshots, "console-running.png")
        accessible(driver, args, "the console during the lesson", failures)

        # Pupil 3 lost the machine: the teacher lets them join again, and a new join under the
        # same name takes the attempt over on the question it stood at.
        refused = None
        try:
            lesson_pupil.Pupil("127.0.0.1", server.port, HOSTILE, "7А").join(code)
        except lesson_pupil.LessonError as error:
            refused = error.code
        failures.check(refused == "name-taken", f"a second join is refused at first: {refused}")
        button = None
        for tr in driver.find_elements(By.CSS_SELECTOR, "#pupils tr"):
            if tr.find_element(By.TAG_NAME, "td").text == HOSTILE:
                button = tr.find_element(By.TAG_NAME, "button")
        failures.check(button is not None and button.accessible_name.startswith("Пустить снова"),
                       "the row's button says whom it lets in")
        if button is not None:
            button.click()
            wait(driver, lambda: button.text == "Может войти" and not button.is_enabled(),
                 "the row says the pupil may join again", failures)
        again = lesson_pupil.Pupil("127.0.0.1", server.port, HOSTILE, "7А")
        again.join(code)
        failures.check(again.attempt == third.attempt, "the new join takes the same attempt")
        state = again.request("GET", "/api/v1/attempt", token=again.token)[1]
        failures.check(state.get("question", {}).get("number") == 3,
                       f"the attempt goes on at question 3: {state}")
        try:
            third.request("GET", "/api/v1/attempt", token=third.token)
            failures.check(False, "the old machine's token is unknown after the takeover")
        except lesson_pupil.LessonError as error:
            failures.check(error.status == 401, "the old machine's token is refused")

        # End: cancelled once with Escape, then confirmed.
        driver.find_element(By.ID, "end").click()
        dialog = driver.find_element(By.ID, "end-dialog")
        failures.check(dialog.is_displayed(), "ending asks first")
        failures.check(driver.switch_to.active_element.get_attribute("id") == "end-cancel",
                       "the question's focus is on «Отмена»")
        shot(driver, args.screenshots, "console-end.png")
        accessible(driver, args, "the question before the end", failures)
        driver.switch_to.active_element.send_keys(Keys.ESCAPE)
        wait(driver, lambda: not dialog.is_displayed(), "Escape closes the question", failures)
        failures.check(server.snapshot()["state"] == "running", "Escape ends nothing")
        driver.find_element(By.ID, "end").click()
        driver.find_element(By.ID, "end-confirm").click()
        wait(driver, lambda: "Урок окончен" in text(driver, "state"), "the lesson ends",
             failures)
        # Pupil 3 answered two of five right: the result of what they answered.
        expected = f"2 из {QUESTIONS}, оценка {grade(2, QUESTIONS)}"
        wait(driver, lambda: (row_of(driver, HOSTILE) or [""] * 5)[4] == expected,
             f"pupil 3 gets the result of what they answered ({expected})", failures)
        failures.check(not driver.find_element(By.ID, "start").is_enabled() and
                       not driver.find_element(By.ID, "end").is_enabled(),
                       "an ended lesson can be neither started nor ended")

        # The CSV, through the browser's downloads.
        driver.find_element(By.ID, "export").click()
        deadline = time.monotonic() + 15
        files = []
        while time.monotonic() < deadline:
            files = [f for f in glob.glob(os.path.join(downloads, "*"))
                     if not f.endswith(".crdownload")]
            if files:
                break
            time.sleep(0.1)
        if failures.check(len(files) == 1, f"one CSV file downloaded: {files}"):
            with open(files[0], "rb") as downloaded:
                raw = downloaded.read()
            direct = server.call("GET", "/api/v1/console/results.csv")[2]
            failures.check(raw == direct, "the file is the server's CSV")
            table = list(csv.reader(io.StringIO(raw.decode("utf-8-sig")), delimiter=";"))
            header, rows = table[0], table[1:]
            failures.check(len(rows) == 3, f"three rows: {rows}")
            column = {name: i for i, name in enumerate(header)}
            got = sorted((r[column["Ученик"]], r[column["Класс"]], r[column["Верно"]],
                          r[column["Отметка"]]) for r in rows)
            want = sorted([(names[0][0], "7Б", str(QUESTIONS), "5"),
                           (names[1][0], "7Б", "0", "2"),
                           (HOSTILE, "7А", "2", grade(2, QUESTIONS))])
            failures.check(got == want, f"the CSV's rows: {got}, expected {want}")
        shot(driver, args.screenshots, "console-ended.png")
        accessible(driver, args, "the console of an ended lesson", failures)

        errors = script_errors(driver)
        failures.check(not errors, f"no script error or refused policy: {errors}")

        # Another local user without the token (a tab of its own): refused, and the page says
        # what to do. The right address given to that tab then opens the console in it.
        driver.switch_to.new_window("tab")
        driver.get(server.base + "/console#" + "0" * 32)
        wait(driver, lambda: "не принял ключ" in text(driver, "problem"),
             "a wrong token is refused", failures)
        failures.check(not driver.find_elements(By.CSS_SELECTOR, "#pupils tr"),
                       "a refused console shows no pupil")
        failures.check(not driver.find_element(By.ID, "export").is_enabled(),
                       "a refused console exports nothing")
        accessible(driver, args, "the refused console", failures)
        driver.get(server.console)
        wait(driver, lambda: len(pupil_rows(driver)) == 3 and text(driver, "problem") == "",
             "the console's own address given to the same tab opens it", failures)
        try:
            server.call("GET", "/api/v1/console/lesson", token="0" * 32)
            failures.check(False, "a wrong token gets no snapshot")
        except urllib.error.HTTPError as error:
            failures.check(error.code == 401, f"a wrong token is 401: {error.code}")
    finally:
        if driver is not None:
            driver.quit()
        server.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--t4t", required=True)
    parser.add_argument("--axe", help="axe-core's axe.min.js, for the accessibility checks")
    parser.add_argument("--screenshots", help="a folder for the console's screenshots")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()

    if not os.access(CHROMIUM, os.X_OK):
        skip("Chromium is not installed (Debian's package chromium)")
    if not os.access(DRIVER, os.X_OK):
        skip("chromedriver is not installed (Debian's package chromium-driver)")
    if args.screenshots:
        os.makedirs(args.screenshots, exist_ok=True)

    work = tempfile.mkdtemp(prefix="viradava-console-")
    failures = Failures()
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
    print("The console ran a lesson in Chromium.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
