# SPDX-License-Identifier: GPL-3.0-or-later
"""One pupil of the classroom test, run inside its own host's network namespace: joins the
lesson, takes the test giving the answers it is told, and writes what it was told to a JSON
file for the classroom test to check."""

import argparse
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lesson_pupil import Pupil  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--code", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--class-name", required=True)
    parser.add_argument("--answers", required=True, help="the answer to each question, 1,4,2,…")
    parser.add_argument("--pause", type=float, default=0.3)
    parser.add_argument("--deadline", type=float, default=150.0)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    deadline = time.monotonic() + args.deadline
    pupil = Pupil(args.host, args.port, args.name, args.class_name, timeout=3.0)
    report = {"name": args.name, "error": None}
    try:
        pupil.join(args.code, deadline)
        report["attempt"] = pupil.attempt
        # Signals the classroom test that this pupil has joined.
        with open(args.out + ".joined", "w", encoding="utf-8") as joined:
            joined.write(pupil.attempt)
        answers = [int(answer) for answer in args.answers.split(",")]
        pupil.take(lambda q: answers[q["number"] - 1], deadline, args.pause)
    except Exception as error:  # reported to the classroom test, which fails on it
        report["error"] = repr(error)
    report.update(
        {
            "acknowledged": pupil.acknowledged,
            "messages": pupil.messages,
            "questions": pupil.questions,
            "result": pupil.result,
            "retries": pupil.retries,
        }
    )
    with open(args.out + ".tmp", "w", encoding="utf-8") as out:
        json.dump(report, out, ensure_ascii=False)
    os.replace(args.out + ".tmp", args.out)


if __name__ == "__main__":
    main()
