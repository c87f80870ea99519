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
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77
NET = "10.213.0"
PORT = 8740
KEY = "4660,17185,48879"
QUESTIONS = 12
RIGHT = [(n * 7) % 4 + 1 for n in range(1, QUESTIONS + 1)]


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
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()

    if os.geteuid() != 0 or not shutil.which("ip") or not shutil.which("nft"):
        print("skipped: network namespaces need root, ip and nft")
        return SKIP

    work = tempfile.mkdtemp(prefix="viradava-classroom-")
    room = Classroom(args.pupils, work)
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
                                "--seed", str(i), "--out", out)
            pupils.append((i, out, subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                                    stderr=subprocess.PIPE, text=True)))
        deadline = time.monotonic() + 60
        while not all(os.path.exists(out + ".joined") for _, out, _ in pupils):
            if time.monotonic() > deadline:
                raise RuntimeError("not every pupil joined")
            time.sleep(0.2)
        joined = teacher.snapshot()["pupils"]
        if len(joined) != args.pupils:
            failures.append(f"the console shows {len(joined)} pupils, not {args.pupils}")
        teacher.call("POST", "/api/v1/console/start")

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

        # The database: every acknowledged answer there exactly once.
        teacher.kill()
        databases = [os.path.join(root, name) for root, _, names in os.walk(data)
                     for name in names if name.endswith(".sqlite")]
        if len(databases) != 1:
            failures.append(f"databases found: {databases}")
        else:
            check_database(args.t4t, databases[0], data, failures)
    finally:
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
    print(f"{args.pupils - len({f.split(':')[0] for f in failures if f.startswith('pupil')})}"
          f" of {args.pupils} pupils as their answers give; {len(failures)} failures")
    return 1 if failures else 0


room_reports = {}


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
