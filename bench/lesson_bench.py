#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The lesson server under a classroom's load, over loopback: 30, 300 and 1,000 simulated pupils
at once answer a 50-question test, each on a keep-alive connection of its own, thinking between
answers (from half to one and a half times --think: 1,000 pupils at 0.5 s offer 2,000 answers a
second); then 1,000 pupils answer as fast as the server lets them. Prints FIGURE lines for
scripts/bench's table: the time from an answer sent to the next question received (median and
99th percentile), the server's memory, the answers committed a second at full speed, and what one
committed answer costs against one fsync on the same disk. The pupils are one Python process: its
own time is in the figures, which are so an upper bound of the server's.

Usage: lesson_bench.py SERVER T4T [--pupils 30,300,1000] [--questions 50] [--think 0.5]"""

import argparse
import asyncio
import json
import os
import random
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

KEY = "4660,17185,48879"


def figure(name, ours, limit, ratio, goal):
    # As bench/BenchSupport's PrintFigure writes them.
    verdict = "info" if goal is None else ("PASS" if ratio <= goal else "MISS")
    goal_text = "-" if goal is None else f"<= {goal:.2f}"
    ratio_text = "-" if ratio is None else (f"{ratio:.3g}" if ratio < 0.1 else f"{ratio:.2f}")
    print(f"FIGURE\t{name}\t{ours}\t{limit}\t{ratio_text}\t{goal_text}\t{verdict}", flush=True)


def ms(seconds):
    return f"{seconds * 1e3:.2f} ms"


class Server:
    def __init__(self, binary, test, data, port):
        env = dict(os.environ, HOME=data, XDG_DATA_HOME=data, XDG_CONFIG_HOME=data,
                   XDG_RUNTIME_DIR=data, BROWSER="true")
        env.pop("DISPLAY", None)
        self.process = subprocess.Popen(
            [binary, test, "--key", KEY, "--port", str(port), "--data-dir", data, "--no-browser"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
        self.console = None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and self.console is None:
            line = self.process.stdout.readline()
            if not line:
                break
            found = re.search(r"(http://127\.0\.0\.1:\d+)/console#([0-9a-f]{32})", line)
            if found:
                self.console = found.groups()
        if self.console is None:
            self.stop()
            raise RuntimeError("the server gave no console address")

    def call(self, method, path):
        base, token = self.console
        request = urllib.request.Request(base + path, method=method,
                                         headers={"Authorization": "Bearer " + token},
                                         data=b"" if method == "POST" else None)
        return json.loads(urllib.request.urlopen(request, timeout=30).read())

    def peak_memory(self):
        with open(f"/proc/{self.process.pid}/status", encoding="ascii") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
        return 0

    def cpu_seconds(self):
        with open(f"/proc/{self.process.pid}/stat", encoding="ascii") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        self.process.kill()
        self.process.wait()


class Connection:
    """HTTP/1.1 keep-alive over asyncio streams, just what the protocol's replies need."""

    def __init__(self, reader, writer):
        self.reader, self.writer = reader, writer

    async def request(self, method, path, body=None, token=None):
        data = json.dumps(body).encode() if body is not None else b""
        head = [f"{method} {path} HTTP/1.1", "Host: bench", f"Content-Length: {len(data)}"]
        if body is not None:
            head.append("Content-Type: application/json")
        if token:
            head.append(f"Authorization: Bearer {token}")
        self.writer.write(("\r\n".join(head) + "\r\n\r\n").encode() + data)
        status_line = await self.reader.readline()
        status = int(status_line.split()[1])
        length = 0
        while True:
            line = await self.reader.readline()
            if line in (b"\r\n", b""):
                break
            name, _, value = line.decode("latin-1").partition(":")
            if name.strip().lower() == "content-length":
                length = int(value.strip())
        payload = await self.reader.readexactly(length) if length else b""
        return status, json.loads(payload) if payload else {}


async def pupil(port, code, index, joined, started, latencies, think):
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    connection = Connection(reader, writer)
    status, reply = await connection.request(
        "POST", "/api/v1/join", {"code": code, "name": f"Ученик {index}", "class": "7Б"})
    if status not in (200, 201):
        raise RuntimeError(f"join: {status} {reply}")
    token = reply["token"]
    joined.release()
    await started.wait()
    _, state = await connection.request("GET", "/api/v1/attempt", token=token)
    answers = 0
    rng = random.Random(index)
    while state.get("state") == "asking":
        number = state["question"]["number"]
        if think:
            await asyncio.sleep(rng.uniform(0.5 * think, 1.5 * think))
        sent = time.perf_counter()
        status, state = await connection.request(
            "POST", "/api/v1/answer", {"question": number, "answer": (index + number) % 4 + 1},
            token=token)
        latencies.append(time.perf_counter() - sent)
        if status != 200:
            raise RuntimeError(f"answer: {status} {state}")
        answers += 1
    writer.close()
    return answers


async def classroom(server, port, pupils, think):
    code = server.call("GET", "/api/v1/console/lesson")["code"]
    joined = asyncio.Semaphore(0)
    started = asyncio.Event()
    latencies = []
    tasks = [asyncio.create_task(pupil(port, code, i, joined, started, latencies, think))
             for i in range(pupils)]
    for _ in range(pupils):
        await joined.acquire()
    await asyncio.get_running_loop().run_in_executor(
        None, server.call, "POST", "/api/v1/console/start")
    begun = time.perf_counter()
    started.set()
    answers = sum(await asyncio.gather(*tasks))
    return latencies, answers, time.perf_counter() - begun


def fsync_cost(folder, rounds=200):
    path = os.path.join(folder, "fsync-probe")
    with open(path, "wb") as probe:
        begun = time.perf_counter()
        for _ in range(rounds):
            probe.write(b"x" * 200)
            probe.flush()
            os.fsync(probe.fileno())
        cost = (time.perf_counter() - begun) / rounds
    os.remove(path)
    return cost


def make_test(t4t, folder, questions):
    plain = os.path.join(folder, "bench.txt")
    with open(plain, "w", encoding="utf-8") as text:
        text.write(f"[INFO]\nNumberOfQuestions={questions}\n")
        for n in range(1, questions + 1):
            text.write(f"[Question_{n}]\nQuestion=Вопрос {n}: сколько будет {n} + {n}?\n")
            for k in range(1, 5):
                text.write(f"Answer_{k}={2 * n + k - 1}\n")
            text.write("Right=1\n")
    test = os.path.join(folder, "bench.t4t")
    subprocess.run([t4t, "encrypt", plain, test, "--key", KEY], check=True,
                   capture_output=True)
    return test


def measure(binary, test, work, count, think):
    data = tempfile.mkdtemp(prefix=f"data{count}-", dir=work)
    fsync = fsync_cost(data)
    port = free_port()
    server = Server(binary, test, data, port)
    try:
        cpu = server.cpu_seconds()
        latencies, answers, seconds = asyncio.run(classroom(server, port, count, think))
        cpu = server.cpu_seconds() - cpu
        memory = server.peak_memory()
    finally:
        server.stop()
    return latencies, answers, seconds, memory, cpu, fsync


def free_port():
    import socket
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("server")
    parser.add_argument("t4t")
    parser.add_argument("--pupils", default="30,300,1000")
    parser.add_argument("--questions", type=int, default=50)
    parser.add_argument("--think", type=float, default=0.5)
    args = parser.parse_args()

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, 8192)), hard))
    work = tempfile.mkdtemp(prefix="viradava-lesson-bench-")
    try:
        test = make_test(args.t4t, work, args.questions)
        counts = [int(n) for n in args.pupils.split(",")]
        # Pupils who think between answers (uniformly from half to one and a half times
        # --think): 1,000 of them at 0.5 s offer 2,000 answers a second.
        for count in counts:
            latencies, answers, seconds, memory, cpu, fsync = measure(
                args.server, test, work, count, args.think)
            latencies.sort()
            median = statistics.median(latencies)
            p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]
            print(f"{count} pupils thinking {args.think} s: {answers} answers in {seconds:.2f} s"
                  f" ({answers / seconds:.0f}/s), median {ms(median)}, p99 {ms(p99)},"
                  f" {memory / 2**20:.1f} MiB, server CPU {cpu / seconds:.0%}", file=sys.stderr)
            figure(f"lesson: answer to next question, median, {count} pupils", ms(median),
                   "20 ms", median / 0.020, None)
            figure(f"lesson: answer to next question, p99, {count} pupils", ms(p99), "20 ms",
                   p99 / 0.020, 1.0 if count == max(counts) else None)
            figure(f"lesson: the server's peak memory, {count} pupils",
                   f"{memory / 2**20:.1f} MiB", "-", None, None)
        # As fast as the server answers, without thinking: the committed answers a second.
        count = max(counts)
        latencies, answers, seconds, memory, cpu, fsync = measure(
            args.server, test, work, count, 0.0)
        rate = answers / seconds
        print(f"{count} pupils without thinking: {answers} answers in {seconds:.2f} s, server CPU"
              f" {cpu / seconds:.0%}, fsync {ms(fsync)}", file=sys.stderr)
        figure(f"lesson: answers committed a second, {count} pupils at full speed",
               f"{rate:.0f}/s", "2000/s", 2000 / rate, 1.0)
        figure("lesson: one committed answer against one fsync on this disk",
               ms(seconds / answers), ms(fsync), seconds / answers / fsync, None)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
