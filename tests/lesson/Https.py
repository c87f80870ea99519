#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The lesson server with the school's certificate and key in its setting ([Lesson] Certificate=
and PrivateKey=): the pupils' port speaks HTTPS only (a client that trusts the certificate joins
and answers; plain HTTP gets no lesson), and the console stays on plain HTTP on the loopback
address. A setting with one of the two keys is refused at the start, naming the file.

Usage: Https.py --server viradava-urok --t4t t4t"""

import argparse
import http.client
import json
import os
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import time

KEY = "4660,17185,48879"


def start(server, test, home, port):
    env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_CONFIG_DIRS=home)
    process = subprocess.Popen([server, test, "--key", KEY, "--port", str(port), "--listen",
                                "127.0.0.1", "--data-dir", os.path.join(home, "data"),
                                "--no-browser", "--start"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    printed = ""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        line = process.stdout.readline()
        if not line:
            break
        printed += line
        if "Пульт учителя" in line:
            return process, printed
    process.wait(timeout=10)
    return process, printed + process.stderr.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--t4t", required=True)
    args = parser.parse_args()
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from lesson_pupil import free_port

    work = tempfile.mkdtemp(prefix="viradava-https-")
    failures = []
    process = None
    try:
        plain = os.path.join(work, "t.txt")
        with open(plain, "w", encoding="utf-8") as text:
            text.write("[INFO]\nNumberOfQuestions=1\n[Question_1]\nQuestion=Q\n"
                       "Answer_1=a\nAnswer_2=b\nAnswer_3=c\nAnswer_4=d\nRight=2\n")
        test = os.path.join(work, "t.t4t")
        subprocess.run([args.t4t, "encrypt", plain, test, "--key", KEY], check=True,
                       capture_output=True)
        certificate, private = os.path.join(work, "urok.crt"), os.path.join(work, "urok.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", private, "-out", certificate], check=True,
                       capture_output=True)
        os.makedirs(os.path.join(work, "viradava"))
        setting = os.path.join(work, "viradava", "viradava.conf")

        # One key without the other: refused, naming the file.
        with open(setting, "w", encoding="utf-8") as conf:
            conf.write(f"[Lesson]\nCertificate={certificate}\n")
        process, printed = start(args.server, test, work, free_port())
        if process.wait(timeout=10) == 0 or setting not in printed or "PrivateKey" not in printed:
            failures.append(f"half a setting was taken: {printed}")

        with open(setting, "w", encoding="utf-8") as conf:
            conf.write(f"[Lesson]\nCertificate={certificate}\nPrivateKey={private}\n")
        port = free_port()
        process, printed = start(args.server, test, work, port)
        if "https://" not in printed:
            failures.append(f"the pupils' address is not https: {printed}")
        code = re.search(r"Код урока: (\d{6})", printed).group(1)
        context = ssl.create_default_context(cafile=certificate)
        conn = http.client.HTTPSConnection("127.0.0.1", port, context=context, timeout=5)
        conn.request("POST", "/api/v1/join",
                     json.dumps({"code": code, "name": "Иванов", "class": "7Б"}),
                     {"Content-Type": "application/json"})
        reply = conn.getresponse()
        joined = json.loads(reply.read())
        if reply.status != 201:
            failures.append(f"the join over HTTPS: {reply.status} {joined}")
        else:
            conn.request("POST", "/api/v1/answer", json.dumps({"question": 1, "answer": 2}),
                         {"Authorization": "Bearer " + joined["token"]})
            answer = conn.getresponse()
            result = json.loads(answer.read()).get("result", {})
            if answer.status != 200 or result.get("right") != "1":
                failures.append(f"the answer over HTTPS: {answer.status} {result}")
        conn.close()
        # Plain HTTP on the same port gets no lesson.
        try:
            plain_conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
            plain_conn.request("GET", "/api/v1/lesson")
            status = plain_conn.getresponse().status
            failures.append(f"plain HTTP on the HTTPS port got {status}")
        except (OSError, http.client.HTTPException):
            pass
        # The console is plain HTTP on the loopback address.
        console = re.search(r"http://127\.0\.0\.1:(\d+)/console#([0-9a-f]{32})", printed)
        conn = http.client.HTTPConnection("127.0.0.1", int(console.group(1)), timeout=5)
        conn.request("GET", "/api/v1/console/lesson",
                     headers={"Authorization": "Bearer " + console.group(2)})
        if conn.getresponse().status != 200:
            failures.append("the console is not on plain HTTP")
    finally:
        if process and process.poll() is None:
            process.kill()
            process.wait()
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    print(f"HTTPS: {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
