#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A classroom in network namespaces: the teacher's host and N pupils' hosts on one bridge (the
bridge in a namespace of its own, so that nothing of this machine's network is touched). The
teacher's host runs the real lesson server; every pupil is a client of the real protocol in its
own host. Mid-lesson the network is cut to five pupils for 20 s with nftables and restored, and
the server is killed with SIGKILL and started again. At the end every pupil's result must be the
one its answers give, and the lesson's database must hold every acknowledged answer exactly once.

Usage: Classroom.py --server viradava-urok --t4t t4t [--pupils 30]
Exits 77 (skipped) when it cannot make namespaces here (not root, no ip or nft)."""

import argparse
import csv
import io
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77
NET = "10.213.0"
PORT = 8740
KEY = "4660,17185,48879"
QUESTIONS = 12
RIGHT = [(n * 7) % 4 + 1 for n in range(1, QUESTIONS + 1)]


def planned(seed):
    """The answers pupil seed gives, right or not by a rule that spreads the grades from 2 to 5
    over the class."""
    return [RIGHT[n - 1] if (seed * 7 + n * 5) % 12 >= seed % 10 else RIGHT[n - 1] % 4 + 1
            for n in range(1, QUESTIONS + 1)]


def run(*command, check=True, **kwargs):
    return subprocess.run(command, check=check, capture_output=True, text=True, **kwargs)


def grade(right, total):
    share = right / total * 100
    return "5" if share > 80 else "4" if share > 64 else "3" if share > 50 else "2"


class Classroom:
    def __init__(self, pupils, work):
        self.pupils = pupils
        self.work = work
        self.prefix = f"vc{os.getpid()}"
        self.switch = self.prefix + "sw"
        self.made = []

    def host(self, i):
        return f"{self.prefix}h{i}"

    def address(self, i):
        return f"{NET}.{1 if i == 0 else 10 + i}"

    def make(self):
        run("ip", "netns", "add", self.switch)
        self.made.append(self.switch)
        sw = ["ip", "netns", "exec", self.switch]
        run(*sw, "ip", "link", "add", "br0", "type", "bridge")
        run(*sw, "ip", "link", "set", "br0", "up")
        run(*sw, "ip", "link", "set", "lo", "up")
        for i in range(self.pupils + 1):
            name = self.host(i)
            run("ip", "netns", "add", name)
            self.made.append(name)
            run("ip", "link", "add", f"{self.prefix}e{i}", "netns", name, "type", "veth",
                "peer", "name", f"p{i}", "netns", self.switch)
            inside = ["ip", "netns", "exec", name]
            run(*inside, "ip", "link", "set", f"{self.prefix}e{i}", "name", "eth0")
            run(*inside, "ip", "addr", "add", self.address(i) + "/24", "dev", "eth0")
            run(*inside, "ip", "link", "set", "eth0", "up")
            run(*inside, "ip", "link", "set", "lo", "up")
            run(*sw, "ip", "link", "set", f"p{i}", "master", "br0")
            run(*sw, "ip", "link", "set", f"p{i}", "up")

    def remove(self):
        for name in reversed(self.made):
            pids = run("ip", "netns", "pids", name, check=False).stdout.split()
            for pid in pids:
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except (ProcessLookupError, ValueError):
                    pass
            run("ip", "netns", "del", name, check=False)

    def exec(self, i, *command, **kwargs):
        return ["ip", "netns", "exec", self.host(i), *command]

    def cut(self, i):
        rules = ("table inet cut {\n"
                 " chain in { type filter hook input priority 0; policy drop; }\n"
                 " chain out { type filter hook output priority 0; policy drop; }\n}\n")
        run(*self.exec(i, "nft", "-f", "-"), input=rules)

    def restore(self, i):
        run(*self.exec(i, "nft", "delete", "table", "inet", "cut"))


class Teacher:
    """The lesson server in the teacher's host, and its console spoken to from inside that host."""

    def __init__(self, room, server, test, data):
        self.room, self.server, self.test, self.data = room, server, test, data
        self.process = None
        self.console = None
        self.log = open(os.path.join(room.work, "server.log"), "a", encoding="utf-8")

    def start(self):
        env = dict(os.environ, HOME=self.data, XDG_DATA_HOME=self.data,
                   XDG_CONFIG_HOME=self.data, XDG_RUNTIME_DIR=self.data, BROWSER="true")
        env.pop("DISPLAY", None)
        self.process = subprocess.Popen(
            self.room.exec(0, self.server, self.test, "--key", KEY, "--port", str(PORT),
                           "--data-dir", self.data, "--no-browser"),
            stdout=subprocess.PIPE, stderr=self.log, text=True, env=env)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            line = self.process.stdout.readline()
            if not line:
                break
            self.log.write(line)
            found = re.search(r"http://127\.0\.0\.1:\d+/console#[0-9a-f]{32}", line)
            if found:
                self.console = found.group(0)
                return
        raise RuntimeError("the server gave no console address; see server.log")

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()

    def call(self, method, path):
        url, token = self.console.split("#")
        base = url[: -len("/console")]
        script = (
            "import sys,urllib.request\n"
            f"r=urllib.request.Request({base + path!r},method={method!r},"
            f"headers={{'Authorization':'Bearer {token}'}},data=b'' if {method!r}=='POST' else None)\n"
            "sys.stdout.write(urllib.request.urlopen(r,timeout=10).read().decode())\n"
        )
        out = run(*self.room.exec(0, sys.executable, "-c", script)).stdout
        return out

    def snapshot(self):
        return json.loads(self.call("GET", "/api/v1/console/lesson"))


class ProgramPupil:
    """The real pupil's program in a host of its own, on a private Xvfb there, driven with
    xdotool as a pupil types: «Открыть тест», the lesson's code, the name box, then an answer a
    question by its key and Enter. Its answers follow the same rule as the others'."""

    def __init__(self, room, index, program, work, seed):
        self.room, self.index, self.program, self.seed = room, index, program, seed
        self.home = os.path.join(work, f"program{index}")
        os.makedirs(os.path.join(self.home, "runtime"), mode=0o700)
        self.name = f"Ученик {index}"
        self.xvfb = self.process = None
        self.display = None
        self.answers = []
        self.attempt = None  # as the console shows it, once joined
        self.log = open(os.path.join(work, "program.log"), "a", encoding="utf-8")

    def env(self):
        return dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb", HOME=self.home,
                    XDG_RUNTIME_DIR=os.path.join(self.home, "runtime"),
                    XDG_CONFIG_HOME=self.home, XDG_CONFIG_DIRS=self.home,
                    XDG_DATA_HOME=self.home)

    def xdotool(self, *arguments, check=False):
        return run(*self.room.exec(self.index, "xdotool", *arguments), env=self.env(),
                   check=check)

    def windows(self):
        found = self.xdotool("search", "--onlyvisible", "--name", ".").stdout.split()
        return set(found)

    def new_window(self, before, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            fresh = self.windows() - before
            if fresh:
                window = sorted(fresh)[0]
                time.sleep(0.3)
                self.xdotool("windowfocus", "--sync", window)
                return window
            time.sleep(0.1)
        raise RuntimeError("the pupil's program showed no new window")

    def start(self, code):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            self.room.exec(self.index, "Xvfb", "-displayfd", str(write), "-screen", "0",
                           "1280x1024x24", "-nolisten", "tcp"),
            pass_fds=(write,), stdout=self.log, stderr=self.log)
        os.close(write)
        with os.fdopen(read) as displayfd:
            self.display = ":" + displayfd.readline().strip()
        self.process = subprocess.Popen(
            self.room.exec(self.index, self.program, "--urok",
                           f"{self.room.address(0)}:{PORT}"),
            env=self.env(), stdout=self.log, stderr=self.log, cwd=self.home)
        start = self.new_window(set(), 60)
        before = self.windows()
        self.xdotool("key", "ctrl+o")
        self.new_window(before)
        before = self.windows()
        self.xdotool("type", "--delay", "20", code)
        self.xdotool("key", "Return")
        self.new_window(before)
        self.xdotool("type", "--delay", "40", self.name)
        self.xdotool("key", "Return")
        self.xdotool("type", "--delay", "40", "7Б")
        self.xdotool("key", "Return")
        return start

    def take(self, teacher, deadline):
        """Answers each question once the console shows the pupil on it: an answer waiting for a
        lost connection holds the window, as it holds a pupil, until the server has it."""
        for number in range(1, QUESTIONS + 1):
            answer = planned(self.seed)[number - 1]
            while True:
                try:
                    shown = [p for p in teacher.snapshot()["pupils"]
                             if p["attempt"] == self.attempt]
                except (subprocess.CalledProcessError, ValueError):
                    shown = []  # the server is being started again
                if shown and shown[0]["state"] == "asking" and shown[0]["question"] == number:
                    break
                if time.monotonic() > deadline:
                    raise RuntimeError(f"the program pupil never reached question {number}")
                time.sleep(0.2)
            time.sleep(0.2)
            self.xdotool("key", str(answer), "Return")
            self.answers.append((number, answer))
            if time.monotonic() > deadline:
                raise RuntimeError("the program pupil ran out of time")

    def screenshot(self, path):
        run(*self.room.exec(self.index, "import", "-window", "root", path), env=self.env(),
            check=False)

    def stop(self):
        for process in (self.process, self.xvfb):
            if process and process.poll() is None:
                process.kill()
                process.wait()


def expected(acknowledged):
    right = sum(1 for number, answer in acknowledged if RIGHT[number - 1] == answer)
    wrong = "".join(f" {number}" for number, answer in acknowledged
                    if RIGHT[number - 1] != answer)
    return right, wrong


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--t4t", required=True)
    parser.add_argument("--pupils", type=int, default=30)
    parser.add_argument("--program", help="the pupil's program, one more pupil under Xvfb")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()

    if os.geteuid() != 0 or not shutil.which("ip") or not shutil.which("nft"):
        print("skipped: network namespaces need root, ip and nft")
        return SKIP

    program = args.program
    if program and not all(shutil.which(tool) for tool in ("Xvfb", "xdotool")):
        print("no Xvfb or xdotool: the classroom runs without the pupil's program")
        program = None
    work = tempfile.mkdtemp(prefix="viradava-classroom-")
    room = Classroom(args.pupils + (1 if program else 0), work)
    programPupil = None
    failures = []
    pupils = []
    teacher = None
    try:
        plain = os.path.join(work, "urok.txt")
        with open(plain, "w", encoding="utf-8") as text:
            text.write(f"[INFO]\nNumberOfQuestions={QUESTIONS}\n")
            for n in range(1, QUESTIONS + 1):
                text.write(f"[Question_{n}]\nQuestion=Вопрос {n}\n")
                for k in range(1, 5):
                    text.write(f"Answer_{k}=Ответ {n}.{k}\n")
                text.write(f"Right={RIGHT[n - 1]}\n")
        test = os.path.join(work, "urok.t4t")
        run(args.t4t, "encrypt", plain, test, "--key", KEY)
        data = os.path.join(work, "data")
        os.makedirs(data, mode=0o700)

        room.make()
        teacher = Teacher(room, args.server, test, data)
        teacher.start()
        code = teacher.snapshot()["code"]

        for i in range(1, args.pupils + 1):
            out = os.path.join(work, f"pupil{i}.json")
            command = room.exec(i, sys.executable, os.path.join(HERE, "classroom_pupil.py"),
                                "--host", room.address(0), "--port", str(PORT), "--code", code,
                                "--name", f"Ученик {i}", "--class-name", "7Б",
                                "--answers", ",".join(map(str, planned(i))), "--out", out)
            pupils.append((i, out, subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                                    stderr=subprocess.PIPE, text=True)))
        deadline = time.monotonic() + 60
        while not all(os.path.exists(out + ".joined") for _, out, _ in pupils):
            if time.monotonic() > deadline:
                raise RuntimeError("not every pupil joined")
            time.sleep(0.2)
        if program:
            others = {p["attempt"] for p in teacher.snapshot()["pupils"]}
            programPupil = ProgramPupil(room, args.pupils + 1, program, work, args.pupils + 1)
            programPupil.start(code)
            deadline = time.monotonic() + 30
            while programPupil.attempt is None:
                fresh = [p for p in teacher.snapshot()["pupils"] if p["attempt"] not in others]
                if fresh:
                    programPupil.attempt = fresh[0]["attempt"]
                    if fresh[0]["name"] != programPupil.name:
                        failures.append(f"the pupil's program joined as {fresh[0]['name']!r}, "
                                        f"typed {programPupil.name!r}")
                    break
                if time.monotonic() > deadline:
                    programPupil.screenshot(os.path.join(work, "program-not-joined.png"))
                    raise RuntimeError("the pupil's program did not join")
                time.sleep(0.2)
        joined = teacher.snapshot()["pupils"]
        if len(joined) != room.pupils:
            failures.append(f"the console shows {len(joined)} pupils, not {room.pupils}")
        teacher.call("POST", "/api/v1/console/start")
        if programPupil:
            # The testing window comes once the lesson starts.
            time.sleep(1.0)
            programThread = threading.Thread(
                target=programPupil.take, args=(teacher, time.monotonic() + 120), daemon=True)
            programThread.start()

        # The network cut to five pupils for 20 s, and the server killed and started again
        # meanwhile, both in the middle of the lesson.
        time.sleep(1.0)
        cut = list(range(1, min(5, args.pupils) + 1))
        for i in cut:
            room.cut(i)
        time.sleep(1.5)
        teacher.kill()
        time.sleep(1.0)
        teacher.start()
        time.sleep(17.5)
        for i in cut:
            room.restore(i)

        for i, out, process in pupils:
            try:
                process.wait(timeout=150)
            except subprocess.TimeoutExpired:
                process.kill()
                failures.append(f"pupil {i} did not finish")
        for i, out, process in pupils:
            if not os.path.exists(out):
                failures.append(f"pupil {i} wrote no report: {process.stderr.read()[-500:]}")
                continue
            with open(out, encoding="utf-8") as report_file:
                report = json.load(report_file)
            if report["error"]:
                failures.append(f"pupil {i}: {report['error']}")
                continue
            numbers = [number for number, _ in report["acknowledged"]]
            if numbers != list(range(1, QUESTIONS + 1)):
                failures.append(f"pupil {i} answered {numbers}")
            right, wrong = expected(report["acknowledged"])
            result = report["result"] or {}
            got = (result.get("right"), result.get("wrongList"), result.get("grade"))
            want = (str(right), wrong, grade(right, QUESTIONS))
            if got != want:
                failures.append(f"pupil {i}: the result {got}, the answers give {want}")
            report["right"] = right
            room_reports[i] = report

        if programPupil:
            programThread.join(timeout=150)
            check_program(teacher, programPupil, work, failures)

        # The database: every acknowledged answer there exactly once.
        teacher.kill()
        databases = [os.path.join(root, name) for root, _, names in os.walk(data)
                     for name in names if name.endswith(".sqlite")]
        if len(databases) != 1:
            failures.append(f"databases found: {databases}")
        else:
            check_database(args.t4t, databases[0], data, failures)
    finally:
        if programPupil:
            programPupil.stop()
        for _, _, process in pupils:
            if process.poll() is None:
                process.kill()
        if teacher and teacher.process and teacher.process.poll() is None:
            teacher.kill()
        room.remove()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("kept", work)

    for failure in failures:
        print("FAIL:", failure)
    failed = {f.split(":")[0] for f in failures if f.startswith("pupil")}
    print(f"{room.pupils - len(failed)} of {room.pupils} pupils as their answers give"
          f"{' (one of them the pupil' + chr(39) + 's program)' if program else ''};"
          f" {len(failures)} failures")
    return 1 if failures else 0


room_reports = {}


def check_program(teacher, pupil, work, failures):
    """The program's pupil finished with the result its keys give, as the console shows it."""
    right, _ = expected(pupil.answers)
    deadline = time.monotonic() + 30
    while True:
        shown = [p for p in teacher.snapshot()["pupils"] if p["attempt"] == pupil.attempt]
        if shown and shown[0]["state"] == "finished":
            break
        if time.monotonic() > deadline:
            failures.append(f"the pupil's program did not finish: {shown}")
            return
        time.sleep(0.3)
    got = (shown[0]["right"], shown[0]["grade"])
    if got != (str(right), grade(right, QUESTIONS)):
        failures.append(f"the pupil's program: the console shows {got}, its keys give {right}")
    pupil.screenshot(os.path.join(work, "program-result.png"))
    room_reports[pupil.index] = {"attempt": shown[0]["attempt"], "acknowledged": pupil.answers,
                                 "right": right}


def check_database(t4t, database, data, failures):
    # Every acknowledged answer once, in order, in the database's answers of the attempt.
    import sqlite3
    with sqlite3.connect(database) as db:
        for i, report in room_reports.items():
            rows = db.execute("SELECT question, chosen FROM answers WHERE attempt = ? ORDER BY seq",
                              (report["attempt"],)).fetchall()
            acknowledged = [tuple(pair) for pair in report["acknowledged"]]
            if rows != acknowledged:
                failures.append(f"pupil {i}: the database holds {rows}, acknowledged {acknowledged}")
    env = dict(os.environ, XDG_DATA_HOME=data, HOME=data)
    printed = run(t4t, "results", "--db", database, "--json", env=env, check=False)
    if printed.returncode != 0:
        failures.append(f"t4t results --db failed: {printed.stderr[-500:]}")
        return
    by_attempt = {a["attempt"]: a for a in json.loads(printed.stdout)["attempts"]}
    for i, report in room_reports.items():
        record = by_attempt.get(report["attempt"])
        if record is None:
            failures.append(f"pupil {i}: no record in the database")
        elif (record["right"], record["answered"]) != (report["right"], QUESTIONS):
            failures.append(f"pupil {i}: t4t results reads {record}")
    csv_out = run(t4t, "results", "--db", database, "--csv", "-", env=env, check=False).stdout
    rows = list(csv.reader(io.StringIO(csv_out), delimiter=";"))
    if len(rows) - 1 != len(room_reports):
        failures.append(f"the CSV has {len(rows) - 1} rows for {len(room_reports)} pupils")


if __name__ == "__main__":
    sys.exit(main())
