# SPDX-License-Identifier: GPL-3.0-or-later
"""A pupil of a lesson, speaking the lesson's protocol (docs/lesson-protocol.md) over plain
HTTP with the standard library: joins with the lesson's code, waits for the start, answers every
question it is asked with the answer its choose() gives, and resends an answer whose reply was
lost, as the pupil's program does. For the tests of the lesson server."""

import http.client
import json
import socket
import time


class LessonError(Exception):
    """A reply with an error status: status, code and message as the server sent them."""

    def __init__(self, status, code, message):
        super().__init__(f"{status} {code}: {message}")
        self.status = status
        self.code = code
        self.message = message


class Pupil:
    def __init__(self, host, port, name, class_name, timeout=5.0):
        self.host = host
        self.port = port
        self.name = name
        self.class_name = class_name
        self.timeout = timeout
        self.token = None
        self.attempt = None
        self.acknowledged = []  # (question, answer) pairs the server acknowledged
        self.messages = []  # message boxes the steps showed
        self.questions = []  # QUESTION objects in the order they were shown
        self.result = None
        self.retries = 0

    # One request on a fresh connection; raises OSError when the server cannot be reached and
    # LessonError for an error status.
    def request(self, method, path, body=None, token=None):
        conn = http.client.HTTPConnection(self.host, self.port, timeout=self.timeout)
        try:
            headers = {}
            data = None
            if body is not None:
                data = body if isinstance(body, bytes) else json.dumps(body).encode()
                headers["Content-Type"] = "application/json"
            if token:
                headers["Authorization"] = "Bearer " + token
            conn.request(method, path, body=data, headers=headers)
            reply = conn.getresponse()
            raw = reply.read()
            payload = json.loads(raw) if raw else {}
            if reply.status >= 400:
                raise LessonError(reply.status, payload.get("error"), payload.get("message"))
            return reply.status, payload
        finally:
            conn.close()

    # The request again after a lost connection, quietly, until deadline.
    def patient(self, method, path, body=None, deadline=None):
        delay = 0.25
        while True:
            try:
                return self.request(method, path, body, self.token)
            except (OSError, http.client.HTTPException, json.JSONDecodeError):
                if deadline is not None and time.monotonic() > deadline:
                    raise
                self.retries += 1
                time.sleep(delay)
                delay = min(delay * 2, 4.0)

    def lesson(self):
        return self.request("GET", "/api/v1/lesson")[1]

    def join(self, code, deadline=None):
        body = {"code": code, "name": self.name, "class": self.class_name}
        if self.token:
            body["resume"] = self.token
        _, reply = self.patient("POST", "/api/v1/join", body, deadline)
        self.token = reply["token"]
        self.attempt = reply["attempt"]
        return reply

    def wait_for_start(self, deadline):
        while True:
            _, state = self.patient("GET", "/api/v1/attempt", deadline=deadline)
            if state["state"] != "waiting":
                return state
            if time.monotonic() > deadline:
                raise TimeoutError("the lesson did not start")
            time.sleep(0.1)

    # Answers until the result comes; choose(question_object) gives 1..4.
    def take(self, choose, deadline, pause=0.0):
        state = self.wait_for_start(deadline)
        while state["state"] == "asking":
            question = state["question"]
            self.questions.append(question)
            answer = choose(question)
            if pause:
                time.sleep(pause)
            body = {"question": question["number"], "answer": answer}
            try:
                _, state = self.patient("POST", "/api/v1/answer", body, deadline)
            except LessonError as error:
                if error.code != "finished":
                    raise
                _, state = self.patient("GET", "/api/v1/attempt", deadline=deadline)
                break
            self.acknowledged.append((question["number"], answer))
            self.messages.extend(state.get("messages", []))
        self.result = state.get("result")
        return self.result


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
