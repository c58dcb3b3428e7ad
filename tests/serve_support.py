"""The server under test: perfect_rolls_optimum --serve on a free port, and requests to it."""
import http.client
import json
import os
import random
import signal
import subprocess


class Server:
    """A server started on a free loopback port; stopped by stop() or at exit of a with block."""

    def __init__(self, binary, *options):
        self.process = subprocess.Popen(
            [binary, "--serve", "127.0.0.1:0", *options],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if "serving on http://" not in line:
            self.process.kill()
            raise RuntimeError("the server printed no address: " + line +
                               self.process.stderr.read())
        self.address = line.split("serving on http://", 1)[1].strip().rstrip("/")
        self.host, port = self.address.rsplit(":", 1)
        self.port = int(port)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()

    def stop(self, timeout=30):
        """SIGTERM, and the exit status once it has stopped."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise
        finally:
            self.process.stdout.close()
            self.process.stderr.close()

    def request(self, method, path, body=None, headers=None, timeout=60):
        """(status, headers as a dict of lowercased names, body bytes)."""
        connection = http.client.HTTPConnection(self.host, self.port, timeout=timeout)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return (response.status, {k.lower(): v for k, v in response.getheaders()},
                    response.read())
        finally:
            connection.close()

    def post(self, path, body, content_type="application/json", **kw):
        if isinstance(body, str):
            body = body.encode()
        return self.request("POST", path, body, {"Content-Type": content_type}, **kw)


def long_order(sizes=800, seed=3):
    """An order whose search runs past any time a test waits: distinct widths on a wide roll."""
    r = random.Random(seed)
    widths = r.sample(range(1, 600001), sizes)
    return {"stock": [{"width": 1000000}],
            "pieces": [{"width": w, "demand": 1} for w in widths]}


def in_ci():
    return os.environ.get("CI") == "true"
