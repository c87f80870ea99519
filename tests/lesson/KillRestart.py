#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The lesson server as a real process on the loopback address, killed with SIGKILL in the middle
of a lesson and started again on the same test: the lesson goes on with the same code, port and
tokens, every pupil (the protocol's pupil of lesson_pupil.py, which resends an answer whose reply
was lost) ends with the result its acknowledged answers give, and the database holds every
acknowledged answer exactly once, in order; t4t results --db reads the same.

Usage: KillRestart.py --server viradava-urok --t4t t4t [--pupils 8] [--kills 2]"""

import argparse
import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lesson_pupil import Pupil, free_port  # noqa: E402

KEY = "4660,17185,48879"
QUESTIONS = 30
RIGHT = [(n * 5) % 4 + 1 for n in range(1, QUESTIONS + 1)]


def grade(right, total):
    share = right / total * 100
    return "5" if share > 80 else "4" if share > 64 else "3" if share > 50 else "2"


class Server:
    def __init__(self, binary, test, data, port, log):
        self.binary, self.test, self.data, self.port, self.log = binary, test, data, port, log
        self.process = None
        self.console = None
        self.code = None

    def start(self, first):
        command = [self.binary, self.test, "--key", KEY, "--data-dir", self.data,
                   "--listen", "127.0.0.1", "--no-browser"]
        if first:
            command += ["--port", str(self.port), "--start"]
        env = dict(os.environ, XDG_CONFIG_HOME=self.data, XDG_CONFIG_DIRS=self.data)
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=self.log,
                                        text=True, env=env)
        printed = ""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            line = self.process.stdout.readline()
            if not line:
                break
            printed += line
            found = re.search(r"http://127\.0\.0\.1:\d+/console#[0-9a-f]{32}", line)
            if found:
                self.console = found.group(0)
                self.code = re.search(r"Код урока: (\d{6})", printed).group(1)
                return printed
        raise RuntimeError("the server printed no console address: " + printed)

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--t4t", required=True)
    parser.add_argument("--pupils", type=int, default=8)
    parser.add_argument("--kills", type=int, default=2)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="viradava-killrestart-")
    failures = []
    server = None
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
        subprocess.run([args.t4t, "encrypt", plain, test, "--key", KEY], check=True,
                       capture_output=True)
        data = os.path.join(work, "data")
        os.makedirs(data, mode=0o700)
        port = free_port()
        log = open(os.path.join(work, "server.log"), "a", encoding="utf-8")
        server = Server(args.server, test, data, port, log)
        server.start(first=True)
        code = server.code

        pupils = [Pupil("127.0.0.1", port, f"Ученик {i}", "7Б", timeout=2.0)
                  for i in range(1, args.pupils + 1)]
        for pupil in pupils:
            pupil.join(code, deadline=time.monotonic() + 10)
        errors = {}

        def take(i, pupil):
            try:
                pupil.take(lambda q: (q["number"] * (i + 2)) % 4 + 1,
                           deadline=time.monotonic() + 120, pause=0.02)
            except Exception as error:  # reported below with the pupil's name
                errors[i] = repr(error)

        threads = [threading.Thread(target=take, args=(i, p)) for i, p in enumerate(pupils)]
        for thread in threads:
            thread.start()
        for kill in range(args.kills):
            time.sleep(0.4)
            server.kill()
            time.sleep(0.3)
            printed = server.start(first=False)
            if "Урок продолжается" not in printed:
                failures.append(f"restart {kill + 1} did not carry the lesson on: {printed}")
            if server.code != code:
                failures.append(f"restart {kill + 1} gave the code {server.code}, not {code}")
        for thread in threads:
            thread.join(timeout=150)
        if not any(p.retries for p in pupils):
            failures.append("no pupil met the killed server: the kill came too late")

        for i, pupil in enumerate(pupils):
            if i in errors:
                failures.append(f"{pupil.name}: {errors[i]}")
                continue
            numbers = [number for number, _ in pupil.acknowledged]
            if numbers != list(range(1, QUESTIONS + 1)):
                failures.append(f"{pupil.name} answered {numbers}")
            right = sum(1 for n, a in pupil.acknowledged if RIGHT[n - 1] == a)
            wrong = "".join(f" {n}" for n, a in pupil.acknowledged if RIGHT[n - 1] != a)
            result = pupil.result or {}
            got = (result.get("right"), result.get("wrongList"), result.get("grade"))
            want = (str(right), wrong, grade(right, QUESTIONS))
            if got != want:
                failures.append(f"{pupil.name}: the result {got}, the answers give {want}")
        server.kill()

        databases = [name for name in os.listdir(data) if name.endswith(".sqlite")]
        if len(databases) != 1:
            failures.append(f"databases: {databases}")
            return 1
        database = os.path.join(data, databases[0])
        with sqlite3.connect(database) as db:
            for pupil in pupils:
                rows = db.execute("SELECT seq, question, chosen FROM answers WHERE attempt = ? "
                                  "ORDER BY seq", (pupil.attempt,)).fetchall()
                held = [(question, chosen) for _, question, chosen in rows]
                if held != [tuple(pair) for pair in pupil.acknowledged]:
                    failures.append(f"{pupil.name}: the database holds {held}, "
                                    f"acknowledged {pupil.acknowledged}")
                if [seq for seq, _, _ in rows] != list(range(1, len(rows) + 1)):
                    failures.append(f"{pupil.name}: the answers' order {rows}")
        printed = subprocess.run([args.t4t, "results", "--db", database, "--json"],
                                 capture_output=True, text=True)
        if printed.returncode != 0:
            failures.append(f"t4t results --db: {printed.stderr}")
        else:
            attempts = {a["attempt"]: a for a in json.loads(printed.stdout)["attempts"]}
            for pupil in pupils:
                record = attempts.get(pupil.attempt)
                if record is None:
                    failures.append(f"{pupil.name}: no record for t4t results")
                    continue
                right = sum(1 for n, a in pupil.acknowledged if RIGHT[n - 1] == a)
                if (record["right"], record["answered"], record["edited"]) != (
                        right, len(pupil.acknowledged), False):
                    failures.append(f"{pupil.name}: t4t results reads {record}")
    finally:
        if server and server.process and server.process.poll() is None:
            server.kill()
        shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print("FAIL:", failure)
    print(f"{args.pupils} pupils, {args.kills} kills: {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
