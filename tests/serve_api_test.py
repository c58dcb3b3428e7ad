"""The server's HTTP API, against the real binary: every status code, the OpenAPI document, the
plan's bytes beside the command line's, the jobs, their drawings, and a clean stop.

Usage: serve_api_test.py BINARY EXAMPLES_DIR MEMORY_LIMIT_MIB FAULT_SHIM
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from serve_support import Server, in_ci, long_order  # noqa: E402

BINARY, EXAMPLES, MEMORY, FAULT_SHIM = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
SERVER_OPTIONS = ("--memory-limit", MEMORY, "--time-limit", "60")


def example(name):
    with open(os.path.join(EXAMPLES, name), "rb") as f:
        return f.read()


def command_line(order, *options):
    """What the command line prints for the order on standard input: (status, stdout, stderr)."""
    run = subprocess.run([BINARY, *options, "-"], input=order, capture_output=True, timeout=60)
    return run.returncode, run.stdout, run.stderr.decode()


class Api(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server(BINARY, *SERVER_OPTIONS)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def checked(self, answer):
        status, headers, body = answer
        self.assertIn("content-security-policy", headers, (status, body))
        self.assertEqual(headers.get("x-content-type-options"), "nosniff", (status, body))
        if status >= 400 and headers.get("content-type", "").startswith("application/json"):
            self.assertIn("error", json.loads(body))
        return answer

    def test_plan_is_the_command_lines(self):
        cases = [  # (file, content type, query, command-line options)
            ("paper.json", "application/json", "", []),
            ("timber.json", "application/json", "", []),
            ("textbook.txt", "text/plain", "", []),
            ("triplets.txt", "text/plain", "?kerf=1&max_pieces=3", ["--kerf", "1",
                                                                     "--max-pieces", "3"]),
            ("shelves.csv", "text/csv", "?stock=2440&stock=3050&kerf=3.2&trim=10",
             ["--stock", "2440", "--stock", "3050", "--kerf", "3.2", "--trim", "10"]),
            ("shelves.csv", "text/csv", "?stock=2440&kerf=3&keep=300",
             ["--stock", "2440", "--kerf", "3", "--keep", "300"]),
            ("joinery.json", "application/json", "", []),
        ]
        for name, content_type, query, options in cases:
            with self.subTest(name):
                order = example(name)
                status, _, body = self.checked(
                    self.server.post("/api/solve" + query, order, content_type))
                code, printed, _ = command_line(order, "--format", "json", *options)
                self.assertIn(code, (0, 3))
                self.assertEqual(status, 200, body)
                # Tied optima: the server's plan is the command line's bytes, or one of the same
                # cost and bound, proven alike.
                if body != printed:
                    mine, theirs = json.loads(body), json.loads(printed)
                    for key in ("cost", "lower_bound", "status", "order"):
                        self.assertEqual(mine[key], theirs[key], key)

    def test_bad_requests(self):
        bad_json = b'{"stock": [{"width": 10}], "pieces": [{"width": 0, "demand": 1}]}'
        bad_csv = b"width,demand\n5,x\n"
        cases = [  # (what, method, path, body, headers, status, error line from the CLI)
            ("bad JSON order", "POST", "/api/solve", bad_json,
             {"Content-Type": "application/json"}, 400, (bad_json, [])),
            ("bad CSV order", "POST", "/api/solve?stock=10", bad_csv,
             {"Content-Type": "text/csv"}, 400, (bad_csv, ["--stock", "10"])),
            ("bad stock", "POST", "/api/solve?stock=abc", b"width,demand\n5,1\n",
             {"Content-Type": "text/csv"}, 400, (b"width,demand\n5,1\n", ["--stock", "abc"])),
            ("kerf of a JSON order", "POST", "/api/solve?kerf=2", example("paper.json"),
             {"Content-Type": "application/json"}, 400, (example("paper.json"), ["--kerf", "2"])),
            ("keep of a JSON order", "POST", "/api/solve?keep=2", example("paper.json"),
             {"Content-Type": "application/json"}, 400, (example("paper.json"), ["--keep", "2"])),
            ("bad time limit", "POST", "/api/solve?time_limit=-1", bad_json,
             {"Content-Type": "application/json"}, 400, None),
            ("unknown parameter", "POST", "/api/solve?file=/etc/passwd", bad_json,
             {"Content-Type": "application/json"}, 400, None),
            ("no order", "POST", "/api/solve", b"", {"Content-Type": "application/json"}, 400,
             None),
            ("wrong type", "POST", "/api/solve", bad_json, {"Content-Type": "image/png"}, 415,
             None),
            ("unknown path", "GET", "/etc/passwd", None, {}, 404, None),
            ("unknown job", "GET", "/api/jobs/0123456789abcdef0123456789abcdef", None, {}, 404,
             None),
            ("unknown file of a job", "GET", "/api/jobs/x/report.txt", None, {}, 404, None),
            ("wrong method", "PUT", "/api/solve", b"{}", {"Content-Type": "application/json"},
             405, None),
            ("wrong method on a job", "POST", "/api/jobs/0123", b"{}",
             {"Content-Type": "application/json"}, 405, None),
            ("wrong method on the page", "DELETE", "/", None, {}, 405, None),
            ("body over 16 MiB", "POST", "/api/solve", b"1" * (16 * 1024 * 1024 + 1),
             {"Content-Type": "text/plain"}, 413, None),
            ("foreign Host", "GET", "/", None, {"Host": "attacker.example:80"}, 403, None),
            ("cross-origin write", "POST", "/api/jobs", example("paper.json"),
             {"Content-Type": "application/json", "Origin": "http://attacker.example"}, 403,
             None),
        ]
        for what, method, path, body, headers, status, cli in cases:
            with self.subTest(what):
                got, answer_headers, answer = self.checked(
                    self.server.request(method, path, body, headers))
                self.assertEqual(got, status, answer)
                if status == 405:
                    self.assertIn("allow", answer_headers)
                if cli is not None:
                    code, _, stderr = command_line(cli[0], *cli[1])
                    self.assertEqual(code, 2)
                    self.assertEqual(json.loads(answer)["error"], stderr.splitlines()[0])
        # No CORS header for any origin without --allow-origin.
        _, headers, _ = self.server.request("GET", "/api/openapi.json",
                                            headers={"Origin": "http://attacker.example"})
        self.assertNotIn("access-control-allow-origin", headers)

    def raw(self, data):
        """The status line the server answers to the bytes, sent as they are."""
        import socket
        data = data.replace(b"HOST", self.server.address.encode())
        with socket.create_connection((self.server.host, self.server.port), timeout=30) as s:
            s.sendall(data)
            answer = b""
            while b"\r\n" not in answer:
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
        return answer.split(b"\r\n", 1)[0].decode()

    def test_malformed_requests_are_refused(self):
        def post(path, body, extra=b""):
            return (b"POST " + path + b" HTTP/1.1\r\nHost: HOST\r\nConnection: close\r\n"
                    b"Content-Type: application/json\r\nContent-Length: " +
                    str(len(body)).encode() + b"\r\n" + extra + b"\r\n" + body)
        order = example("paper.json")
        cases = [  # (what, bytes, status)
            ("invalid UTF-8 in a parameter", post(b"/api/solve?stock=\xff\xfe", order), 400),
            ("invalid UTF-8 in a job's id", b"GET /api/jobs/\xff\xc0 HTTP/1.1\r\nHost: HOST\r\n"
             b"Connection: close\r\n\r\n", 404),
            ("two lengths that disagree", post(b"/api/solve", order, b"Content-Length: 3\r\n"),
             400),
            ("two Hosts", post(b"/api/solve", order, b"Host: attacker.example\r\n"), 400),
            # cpp-httplib 0.18 (Debian 13) refuses them itself, with 400, before the server's 431.
            ("20,000 header lines", post(b"/api/solve", order,
                                         b"".join(b"X-%d: 1\r\n" % i for i in range(20000))),
             (400, 431)),
            ("a header line of 9000 bytes", post(b"/api/solve", order,
                                                 b"Cookie: " + b"c" * 9000 + b"\r\n"), 400),
        ]
        for what, data, status in cases:
            with self.subTest(what):
                allowed = [str(s) for s in status] if isinstance(status, tuple) else [str(status)]
                self.assertIn(self.raw(data).split(" ")[1], allowed)
        # Still serving.
        self.assertEqual(self.server.post("/api/solve", order)[0], 200)

    def test_openapi_document_matches_the_server(self):
        status, _, body = self.checked(self.server.request("GET", "/api/openapi.json"))
        self.assertEqual(status, 200)
        document = json.loads(body)
        self.assertTrue(document["openapi"].startswith("3."))
        job = json.loads(self.server.post("/api/jobs", example("textbook.txt"), "text/plain")[2])
        self.wait_finished(job["id"])
        answered = set()
        for path, methods in document["paths"].items():
            concrete = path.replace("{id}", job["id"])
            for method, operation in methods.items():
                if method == "parameters":
                    continue
                body, headers = None, {}
                if "requestBody" in operation:
                    body, headers = example("textbook.txt"), {"Content-Type": "text/plain"}
                status, answer_headers, answer = self.checked(
                    self.server.request(method.upper(), concrete, body, headers))
                documented = operation["responses"]
                self.assertIn(str(status), documented, (method, path, answer[:200]))
                if str(status).startswith("2") and "content" in documented[str(status)]:
                    types = documented[str(status)]["content"].keys()
                    self.assertIn(answer_headers["content-type"].split(";")[0], types)
                answered.add((method, path))
                # Every method the document leaves out of a path is answered 405.
            for other in {"get", "post", "delete", "put", "patch"} - set(methods):
                status, _, _ = self.server.request(
                    other.upper(), concrete, b"" if other != "get" else None,
                    {"Content-Type": "application/json"})
                self.assertEqual(status, 405, (other, path))
        self.assertIn(("post", "/api/solve"), answered)
        self.assertIn(("delete", "/api/jobs/{id}"), answered)

    def wait_finished(self, job_id, seconds=60):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            status, _, body = self.server.request("GET", "/api/jobs/" + job_id)
            self.assertEqual(status, 200, body)
            job = json.loads(body)
            if job["state"] not in ("queued", "running"):
                return job
            time.sleep(0.1)
        self.fail("the job did not finish")

    def test_job_runs_reports_progress_and_draws(self):
        status, headers, body = self.checked(
            self.server.post("/api/jobs", example("paper.json")))
        self.assertEqual(status, 202, body)
        job_id = json.loads(body)["id"]
        self.assertEqual(headers["location"], "/api/jobs/" + job_id)
        job = self.wait_finished(job_id)
        self.assertEqual(job["state"], "done")
        self.assertEqual(job["plan"]["status"], "optimal")
        self.assertEqual(job["plan"], json.loads(command_line(example("paper.json"),
                                                              "--format", "json")[1]))
        magic = {"drawing.svg": (b"<?xml", "image/svg+xml"), "drawing.pdf": (b"%PDF-",
                 "application/pdf"), "drawing.png": (b"\x89PNG", "image/png"),
                 "plan.json": (b"{", "application/json"), "plan.csv": (b"# ", "text/csv")}
        for name, (start, content_type) in magic.items():
            with self.subTest(name):
                status, headers, body = self.checked(
                    self.server.request("GET", f"/api/jobs/{job_id}/{name}"))
                self.assertEqual(status, 200)
                self.assertTrue(body.startswith(start), body[:20])
                self.assertEqual(headers["content-type"].split(";")[0], content_type)

    def test_the_orders_warnings_come_back_in_its_plan(self):
        # A column the reader passes over: the page's user sees no standard error, so the plan
        # says it, as the command line's JSON does beside its warning line.
        order = b"width,demand,note\n45,3,x\n36,2,y\n"
        status, _, body = self.checked(self.server.post("/api/solve?stock=100", order, "text/csv"))
        self.assertEqual(status, 200, body)
        code, printed, err = command_line(order, "--format", "json", "--stock", "100")
        self.assertEqual(code, 0)
        line = ("standard input:1: ignoring the column 'note'; "
                "the columns are width, demand and name")
        self.assertEqual(json.loads(body)["warnings"], [line])
        self.assertEqual(json.loads(printed)["warnings"], [line])
        self.assertEqual(err, f"perfect_rolls_optimum: {line}\n")
        self.assertNotIn("warnings", json.loads(command_line(example("paper.json"),
                                                              "--format", "json")[1]))

    def test_shared_widths_come_back_named_in_every_file(self):
        # Three names of one width beside other sizes: the job's files are the command line's.
        order = json.dumps({
            "unit": "mm", "kerf": 3.2, "trim": 10,
            "stock": [{"name": "board", "width": 2440, "cost": 21.40},
                      {"name": "long board", "width": 3050, "cost": 26.00, "count": 4}],
            "pieces": [{"name": "top", "width": 1205.0, "demand": 6},
                       {"name": "side", "width": 880, "demand": 7},
                       {"name": "bottom", "width": 1205, "demand": 5},
                       {"name": "shelf", "width": 560, "demand": 9},
                       {"name": "lid", "width": 1205.00, "demand": 3}]}).encode()
        status, _, body = self.checked(self.server.post("/api/jobs", order))
        self.assertEqual(status, 202, body)
        job_id = json.loads(body)["id"]
        job = self.wait_finished(job_id)
        self.assertEqual(job["state"], "done")
        self.assertEqual(job["plan"]["version"], 4)
        for pattern in job["plan"]["patterns"]:
            self.assertIn("sizes", pattern)
        given = {}
        for pattern in job["plan"]["patterns"]:
            for size in pattern["sizes"]:
                given[size["size"]] = given.get(size["size"], 0) + size["pieces"]
        self.assertEqual([given.get(i, 0) >= s["ordered"]
                          for i, s in enumerate(job["plan"]["order"]["sizes"])], [True] * 5)
        with tempfile.TemporaryDirectory() as directory:
            drawing = os.path.join(directory, "plan.svg")
            printed = {"plan.json": command_line(order, "--format", "json")[1],
                       "plan.csv": command_line(order, "--format", "csv")[1]}
            self.assertEqual(command_line(order, "--draw", drawing)[0], 0)
            with open(drawing, "rb") as f:
                printed["drawing.svg"] = f.read()
        for name, expected in printed.items():
            with self.subTest(name):
                status, _, body = self.checked(
                    self.server.request("GET", f"/api/jobs/{job_id}/{name}"))
                self.assertEqual(status, 200)
                self.assertEqual(body, expected)

    def test_stopping_a_long_job_answers_its_best_plan(self):
        status, _, body = self.server.post("/api/jobs", json.dumps(long_order()))
        self.assertEqual(status, 202, body)
        job_id = json.loads(body)["id"]
        # Running, with a bound and a plan to show, before it is stopped.
        end = time.monotonic() + 30
        while True:
            job = json.loads(self.server.request("GET", "/api/jobs/" + job_id)[2])
            progress = job["progress"]
            if progress is not None and progress["best_cost"] is not None:
                break
            self.assertLess(time.monotonic(), end, job)
            time.sleep(0.1)
        self.assertEqual(job["state"], "running")
        for key in ("lower_bound", "best_cost", "open_nodes", "seconds"):
            self.assertIn(key, progress)
        status, _, body = self.checked(self.server.request("DELETE", "/api/jobs/" + job_id))
        self.assertEqual(status, 200)
        job = json.loads(body)
        self.assertEqual(job["state"], "stopped")
        self.assertEqual(job["plan"]["order"]["pieces"], 240)
        # The order cannot be proven in the time the test waits: the stop ended it.
        self.assertEqual(job["plan"]["ended"], "stopped by an interrupt")
        self.assertGreaterEqual(int(job["plan"]["cost"]), int(job["plan"]["lower_bound"]))


class Limits(unittest.TestCase):
    def test_busy_server_answers_503_with_retry_after(self):
        with Server(BINARY, "--max-solves", "1", "--max-queued", "1", *SERVER_OPTIONS) as server:
            ids = []
            for expected in (202, 202, 503):
                status, headers, body = server.post("/api/jobs", json.dumps(long_order()))
                self.assertEqual(status, expected, body)
                if status == 202:
                    ids.append(json.loads(body)["id"])
            self.assertIn("retry-after", headers)
            status, _, body = server.post("/api/solve", example("textbook.txt"), "text/plain")
            self.assertEqual(status, 503)
            # The queued one is stopped without ever running; the running one with its plan.
            queued = json.loads(server.request("DELETE", "/api/jobs/" + ids[1])[2])
            self.assertEqual(queued["state"], "stopped")
            self.assertNotIn("plan", queued)
            running = json.loads(server.request("DELETE", "/api/jobs/" + ids[0])[2])
            self.assertIn("plan", running)
            status, _, _ = server.post("/api/solve", example("textbook.txt"), "text/plain")
            self.assertEqual(status, 200)

    def test_sigterm_answers_the_running_solve_and_stops(self):
        server = Server(BINARY, *SERVER_OPTIONS)
        import threading
        answers = []
        client = threading.Thread(target=lambda: answers.append(
            server.post("/api/solve", json.dumps(long_order()))))
        client.start()
        time.sleep(1.5)
        self.assertEqual(server.stop(), 0)
        client.join(30)
        self.assertEqual(len(answers), 1)
        status, _, body = answers[0]
        self.assertEqual(status, 200, body)
        self.assertEqual(json.loads(body)["order"]["pieces"], 240)

    def test_listen_backlog_holds_a_burst_of_clients(self):
        # cpp-httplib listens with a backlog of 5: a burst of 200 clients at once overflowed it,
        # and some had their connections reset unanswered. ss (iproute2, which make test
        # installs) shows a listening socket's backlog; under CI its absence is a failure.
        if not shutil.which("ss"):
            if in_ci():
                self.fail("ss is missing (Debian's iproute2)")
            self.skipTest("needs ss")
        with Server(BINARY, *SERVER_OPTIONS) as server:
            listed = subprocess.run(["ss", "-ltnH", f"sport = :{server.port}"],
                                    capture_output=True, text=True, timeout=30).stdout.split()
            self.assertGreaterEqual(int(listed[2]), 256, listed)

    def test_address_must_be_valid(self):
        for address in ("", "host:", "70000", "1:2:3", "localhost:-1"):
            with self.subTest(address):
                run = subprocess.run([BINARY, "--serve", address], capture_output=True,
                                     timeout=30)
                self.assertEqual(run.returncode, 2)
                self.assertIn("invalid address", run.stderr.decode())


class FailedSolve(unittest.TestCase):
    def test_an_error_inside_glpk_is_answered_500_with_the_childs_line(self):
        """Every child's first simplex fails inside GLPK (tests/fault_shim.c, mode error): the
        answer is the child's one line, and the server goes on answering."""
        env = dict(os.environ, LD_PRELOAD=os.path.basename(FAULT_SHIM),
                   LD_LIBRARY_PATH=os.pathsep.join(
                       p for p in (os.path.dirname(FAULT_SHIM), os.environ.get("LD_LIBRARY_PATH"))
                       if p),
                   FAULT_CALL="glp_simplex", FAULT_AT="1", FAULT_MODE="error")
        # A sanitized build insists on its runtime coming first; the shim needs none.
        env["ASAN_OPTIONS"] = ":".join(
            o for o in (env.get("ASAN_OPTIONS"), "verify_asan_link_order=0") if o)
        server = Server(BINARY, *SERVER_OPTIONS, env=env)
        try:
            status, _, body = server.post("/api/solve", example("textbook.txt"), "text/plain")
            self.assertEqual(status, 500, body)
            self.assertEqual(json.loads(body)["error"],
                             "perfect_rolls_optimum: GLPK failed: glp_add_cols: ncs = -1; "
                             "invalid number of columns")
            status, _, _ = server.request("GET", "/api/openapi.json")
            self.assertEqual(status, 200)
        finally:
            self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
