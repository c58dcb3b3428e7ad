#!/usr/bin/env python3
"""The server under load and bad requests (`make bench-serve`; docs/serve.md, "Under load").

1. Load: CLIENTS clients at once, each posting a small order to POST /api/solve, ROUNDS times;
   every answer checked against what `perfect_rolls_optimum --format json -` prints for the same
   order (the same bytes, or where GLPK ties, the same cost, bound and status and a plan the order
   bears out); the server's VmRSS and VmHWM (/proc/PID/status) before, during and after; the
   command line's time per order on the same orders, one at a time and as many at once as the
   server's solves.
2. Bad requests: MALFORMED of them (random bytes, truncated bodies, huge headers, wrong lengths,
   invalid UTF-8, JSON bombs of deep nesting), each to be answered 4xx or closed; then the server
   must be alive, answer a good order rightly, and exit 0 on SIGTERM with no sanitizer report.
   Run with --asan BINARY to send them to the AddressSanitizer build.
3. Hostile orders: one that needs more memory than the server's --memory-limit and one that runs
   to its time limit, as jobs, while small orders keep being posted and checked.

Prints a markdown table of the figures on standard output, progress on standard error; exits 1
if any check failed.

Usage: serve_load.py BINARY [--asan ASAN_BINARY] [--clients N] [--rounds N] [--malformed N]
                            [--quick] [--seed S]
"""
import argparse
import concurrent.futures
import http.client
import json
import os
import random
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from serve_support import long_order  # noqa: E402

FAILURES = []


def fail(what):
    FAILURES.append(what)
    print("FAILED: " + what, file=sys.stderr)


def note(text):
    print(text, file=sys.stderr, flush=True)


# --- The server ---------------------------------------------------------------------------------

class Server:
    """perfect_rolls_optimum --serve on a free loopback port, its standard error kept in a file
    (a pipe left unread could fill and stall it)."""

    def __init__(self, binary, *options, env=None):
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen([binary, "--serve", "127.0.0.1:0", *options],
                                        stdout=subprocess.PIPE, stderr=self.errors, env=env)
        line = self.process.stdout.readline().decode()
        if "serving on http://" not in line:
            self.process.kill()
            raise RuntimeError("the server printed no address: " + line + self.stderr())
        address = line.split("serving on http://", 1)[1].strip().rstrip("/")
        self.host, port = address.rsplit(":", 1)
        self.port = int(port)
        self.pid = self.process.pid

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def alive(self):
        return self.process.poll() is None

    def stop(self, timeout=60):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None
        finally:
            self.process.stdout.close()

    def request(self, method, path, body=None, content_type="application/json", timeout=120):
        connection = http.client.HTTPConnection(self.host, self.port, timeout=timeout)
        try:
            headers = {"Content-Type": content_type} if body is not None else {}
            connection.request(method, path, body=body, headers=headers)
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()


def memory(pid):
    """(VmRSS, VmHWM) of the process in MiB."""
    values = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, rest = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                values[name] = int(rest.split()[0]) / 1024
    return values["VmRSS"], values["VmHWM"]


class Sampler:
    """The largest VmRSS of the process while it runs, sampled every 20 ms."""

    def __init__(self, pid):
        self.pid, self.peak, self.done = pid, 0.0, threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.done.is_set():
            try:
                self.peak = max(self.peak, memory(self.pid)[0])
            except (OSError, KeyError):
                return
            time.sleep(0.02)

    def stop(self):
        self.done.set()
        self.thread.join()
        return self.peak


# --- Orders and their checks --------------------------------------------------------------------

def small_order(rng):
    """A few sizes on one stock: solved and proven in milliseconds. (Two stocks of their own
    costs can take the command line seconds.)"""
    width = rng.randrange(1000, 6001)
    stock = [{"width": width}]
    sizes = rng.sample(range(width // 20, width // 2), rng.randrange(3, 9))
    return json.dumps({"stock": stock,
                       "pieces": [{"width": w, "demand": rng.randrange(1, 41)} for w in sizes]})


def memory_order():
    """10,000 distinct sizes on 100 stocks up to 10^6 wide, demands to 1000: some 190 MiB
    resident, more than the memory limit section 3 sets."""
    rng = random.Random(3)
    widths = rng.sample(range(1000, 300001), 10000)
    return json.dumps({"stock": [{"width": 1000000 - k * 997} for k in range(100)],
                       "pieces": [{"width": w, "demand": 1 + rng.randrange(1000)}
                                  for w in widths]})


def command_line(binary, order):
    """What the command line prints for the order on standard input, and how long it took."""
    start = time.monotonic()
    run = subprocess.run([binary, "--format", "json", "-"], input=order.encode(),
                         capture_output=True, timeout=120)
    return run.returncode, run.stdout, time.monotonic() - start


def borne_out(order, plan):
    """Whether the plan cuts every piece the order asks for, within its stocks, at its cost."""
    order = json.loads(order)
    produced = [0] * len(order["pieces"])
    cost = 0.0
    for pattern in plan["patterns"]:
        stock = order["stock"][pattern["stock"]]
        if pattern["pieces"] and pattern["pieces"][-1]["end"] > stock["width"]:
            return False
        for piece in pattern["pieces"]:
            produced[piece["size"]] += pattern["rolls"]
        cost += pattern["rolls"] * stock.get("cost", stock["width"])
    return (all(p >= s["demand"] for p, s in zip(produced, order["pieces"]))
            and abs(cost - float(plan["cost"])) < 1e-6)


def same_answer(order, body, expected):
    """'bytes', 'tie' or None: the server's plan against the command line's."""
    if body == expected:
        return "bytes"
    try:
        mine, theirs = json.loads(body), json.loads(expected)
    except ValueError:
        return None
    if all(mine.get(k) == theirs.get(k) for k in ("cost", "lower_bound", "status", "order")) \
            and borne_out(order, mine):
        return "tie"
    return None


# --- 1. Load ------------------------------------------------------------------------------------

def load(binary, clients, rounds, rng, rows):
    solves = len(os.sched_getaffinity(0))
    orders = [small_order(rng) for _ in range(clients)]
    note(f"load: the command line on {clients} orders")
    expected, times = [], []
    for order in orders:
        code, out, seconds = command_line(binary, order)
        if code not in (0, 3):
            fail(f"the command line failed on a small order ({code})")
        expected.append(out)
        times.append(seconds)
    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(solves) as pool:
        list(pool.map(lambda o: command_line(binary, o), orders))
    parallel = (time.monotonic() - start) / clients

    # 200 clients at once fit in --max-queued 256 (and the connection threads it brings), so no
    # 503 is expected; one would be counted and retried after its Retry-After.
    server = Server(binary, "--max-queued", "256", "--time-limit", "60")
    for order in orders[:5]:
        server.request("POST", "/api/solve", order)
    rss_before, _ = memory(server.pid)
    answered, wrong, lost, busy, ties = 0, 0, 0, 0, 0
    latencies, walls, rss_after = [], [], []
    peak = 0.0
    lock = threading.Lock()
    for r in range(rounds):
        note(f"load: round {r + 1} of {rounds}, {clients} clients at once")
        barrier = threading.Barrier(clients)

        def client(k):
            nonlocal answered, wrong, lost, busy, ties
            barrier.wait()
            start = time.monotonic()
            for _attempt in range(20):
                try:
                    status, headers, body = server.request("POST", "/api/solve", orders[k])
                except (OSError, http.client.HTTPException) as e:
                    with lock:
                        lost += 1
                    fail(f"client {k}: no answer: {e!r}")
                    return
                if status != 503:
                    break
                with lock:
                    busy += 1
                time.sleep(float(headers.get("Retry-After", "1")))
            seconds = time.monotonic() - start
            verdict = same_answer(orders[k], body, expected[k]) if status == 200 else None
            with lock:
                latencies.append(seconds)
                if verdict is None:
                    wrong += 1
                    fail(f"client {k}: {status} {body[:200]!r}")
                else:
                    answered += 1
                    ties += verdict == "tie"

        sampler = Sampler(server.pid)
        threads = [threading.Thread(target=client, args=(k,)) for k in range(clients)]
        start = time.monotonic()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        walls.append(time.monotonic() - start)
        peak = max(peak, sampler.stop())
        time.sleep(0.5)
        rss_after.append(memory(server.pid)[0])
    _, hwm = memory(server.pid)
    status = server.stop()
    if status != 0:
        fail(f"the server under load exited {status}")
    total = clients * rounds
    if answered != total:
        fail(f"{answered} of {total} orders answered rightly")
    # Flat: the first rounds bring the connection threads' stacks and their malloc arenas in;
    # the last round leaves no more than 1 MiB above the one before.
    if rounds > 1 and rss_after[-1] - rss_after[-2] > 1.0:
        fail(f"the server's memory grew from {rss_after[-2]:.1f} to {rss_after[-1]:.1f} MiB "
             "in the last round")
    per_order = sum(walls) / total
    rows.append((f"{clients} clients at once, {rounds} rounds: orders answered rightly",
                 f"{answered} of {total} ({total - ties} the same bytes, {ties} tied plans); "
                 f"{lost} lost, {busy} answered 503 and retried"))
    rows.append(("server: time per order (wall time of a round / its orders)",
                 f"{per_order * 1000:.1f} ms"))
    rows.append(("server: one client's wait, median / slowest",
                 f"{statistics.median(latencies):.2f} s / {max(latencies):.2f} s"))
    rows.append(("command line: time per order, one at a time",
                 f"{statistics.mean(times) * 1000:.1f} ms"))
    rows.append((f"command line: time per order, {solves} at once (as the server's --max-solves)",
                 f"{parallel * 1000:.1f} ms"))
    rows.append(("server's VmRSS: before / peak during / after each round",
                 f"{rss_before:.1f} / {peak:.1f} / "
                 + ", ".join(f"{m:.1f}" for m in rss_after) + " MiB"))
    rows.append(("server's VmHWM at the end", f"{hwm:.1f} MiB"))


# --- 2. Bad requests ----------------------------------------------------------------------------

GOOD = b'{"stock": [{"width": 100}], "pieces": [{"width": 30, "demand": 5}]}'


def post(body, length=None, extra=b"", content_type=b"application/json", path=b"/api/solve"):
    length = len(body) if length is None else length
    return (b"POST " + path + b" HTTP/1.1\r\nHost: HOST\r\nConnection: close\r\n"
            b"Content-Type: " + content_type
            + b"\r\nContent-Length: " + str(length).encode() + b"\r\n" + extra + b"\r\n" + body)


def malformed(rng, k):
    """The k-th bad request: (kind, bytes to send, whether to end them with a half-close).

    A request whole to its end is sent with Connection: close, to be answered; one the server
    cannot see the end of (random bytes, a truncated body, a length past the bytes sent) is ended
    by shutting the connection's
    writing side, which cpp-httplib takes for the client gone, answering nothing."""
    kind, data = bad_request(rng, k)
    # A length past the bytes sent: the server answers once its read has timed out (10 s).
    short = kind == "wrong length" and (k // 6) % 6 in (0, 2, 3)
    return kind, data, short or kind in ("random bytes", "truncated body")


def bad_request(rng, k):
    kinds = ["random bytes", "truncated body", "huge headers", "wrong length", "invalid UTF-8",
             "JSON bomb"]
    kind = kinds[k % len(kinds)]
    variant = (k // len(kinds)) % 6
    if kind == "random bytes":
        data = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 4097)))
        if variant % 2:  # after a request line, so that the headers' parser gets them
            data = b"POST /api/solve HTTP/1.1\r\n" + data
        return kind, data
    if kind == "truncated body":
        cut = rng.randrange(0, len(GOOD))
        return kind, post(GOOD)[:len(post(GOOD)) - len(GOOD) + cut]
    if kind == "huge headers":
        if variant == 0:
            return kind, post(GOOD, extra=b"X-Big: " + b"a" * 100_000 + b"\r\n")
        if variant == 1:
            return kind, post(GOOD, extra=b"".join(b"X-%d: 1\r\n" % i for i in range(20_000)))
        if variant == 2:
            return kind, (b"GET /" + b"a" * 70_000
                          + b" HTTP/1.1\r\nHost: HOST\r\nConnection: close\r\n\r\n")
        if variant == 3:
            return kind, post(GOOD, extra=b"Host: " + b"h" * 9000 + b"\r\n")
        if variant == 4:
            return kind, (b"GET / HTTP/1.1\r\nHost: HOST\r\nConnection: close\r\n"
                          + b"X: y\r\n" * 5000 + b"\r\n")
        return kind, post(GOOD, extra=b"Cookie: " + b"c=" * 4500 + b"\r\n")
    if kind == "wrong length":
        body = GOOD
        lengths = [b"-1", b"abc", b"99999999999999999999999", b"17000000", b"5", b"1e3"]
        data = (b"POST /api/solve HTTP/1.1\r\nHost: HOST\r\nConnection: close\r\n"
                b"Content-Type: application/json\r\nContent-Length: " + lengths[variant] + b"\r\n\r\n" + body)
        if variant == 5:  # two lengths that disagree
            data = post(body, extra=b"Content-Length: 3\r\n")
        return kind, data
    if kind == "invalid UTF-8":
        bad = bytes(rng.choice([0xff, 0xfe, 0xc0, 0x80, 0xed]) for _ in range(8))
        if variant == 0:
            return kind, post(b'{"stock": [{"width": 100, "name": "' + bad + b'"}], '
                              b'"pieces": [{"width": 30, "demand": 5}]}')
        if variant == 1:
            return kind, post(b"width,demand\n" + bad + b",1\n", content_type=b"text/csv",
                              path=b"/api/solve?stock=100")
        if variant == 2:
            return kind, post(b"1\n100\n" + bad + b" 1\n", content_type=b"text/plain")
        if variant == 3:
            return kind, post(GOOD, path=b"/api/" + bad)
        if variant == 4:
            return kind, post(GOOD, path=b"/api/solve?stock=" + bad)
        return kind, post(bad + GOOD)
    depth = [1000, 100_000, 1_000_000, 5_000_000, 100_000, 1_000_000][variant]
    if variant in (0, 1, 2):
        body = b"[" * depth + b"]" * depth
    elif variant == 3:
        body = b"[" * depth  # unclosed
    elif variant == 4:
        body = b'{"stock": ' + b'{"a": ' * depth + b"1" + b"}" * depth + b"}"
    else:
        body = b'{"stock": [{"width": 100}], "pieces": [' + b"[" * depth + b"]" * depth + b"]}"
    return kind, post(body)


def send_raw(server, data, half_close, timeout=60):
    """The first status the server answers to the bytes, or 'closed' if it answers none."""
    data = data.replace(b"Host: HOST", b"Host: %s:%d" % (server.host.encode(), server.port))
    with socket.create_connection((server.host, server.port), timeout=timeout) as s:
        try:
            s.sendall(data)
            if half_close:
                s.shutdown(socket.SHUT_WR)
        except OSError:
            pass  # the server closed first, having answered or not
        got = b""
        try:
            while b"\r\n" not in got:
                chunk = s.recv(65536)
                if not chunk:
                    break
                got += chunk
        except ConnectionResetError:
            pass
    if not got:
        return "closed"
    parts = got.split(b" ", 2)
    if len(parts) < 2 or not parts[0].startswith(b"HTTP/1."):
        return "garbage: " + repr(got[:60])
    return int(parts[1])


def bad_requests(binary, count, rng, rows, sanitized):
    env = dict(os.environ)
    options = ["--time-limit", "10"]
    if sanitized:
        env["ASAN_OPTIONS"] = "detect_leaks=1"
        env["LSAN_OPTIONS"] = (f"suppressions={ROOT}/tests/lsan.supp:print_suppressions=0")
        env["UBSAN_OPTIONS"] = "print_stacktrace=1"
        options += ["--memory-limit", "0"]
    server = Server(binary, *options, env=env)
    rss_before, _ = memory(server.pid)
    requests = [malformed(rng, k) for k in range(count)]
    tally = {}
    bad = []
    start = time.monotonic()
    note(f"bad requests: {count} to the {'AddressSanitizer ' if sanitized else ''}server")

    def one(item):
        kind, data, half_close = item
        try:
            answer = send_raw(server, data, half_close)
        except OSError as e:
            answer = f"error: {e!r}"
        return kind, answer

    sampler = Sampler(server.pid)
    with concurrent.futures.ThreadPoolExecutor(16) as pool:
        for done, (kind, answer) in enumerate(pool.map(one, requests), 1):
            ok = answer == "closed" or (isinstance(answer, int) and 400 <= answer < 500)
            key = (kind, "4xx" if isinstance(answer, int) and ok else str(answer))
            tally[key] = tally.get(key, 0) + 1
            if not ok:
                bad.append((kind, answer))
            if done % 2000 == 0:
                note(f"bad requests: {done} sent")
    seconds = time.monotonic() - start
    peak = sampler.stop()
    rss_after, hwm = memory(server.pid)
    for kind, answer in bad[:20]:
        fail(f"bad request ({kind}) answered {answer}")
    alive = server.alive()
    good_status, _, good_body = server.request("POST", "/api/solve", GOOD) if alive else (0, 0, b"")
    code, expected, _ = command_line(binary, GOOD.decode())
    good_ok = good_status == 200 and same_answer(GOOD.decode(), good_body, expected) is not None
    if not good_ok:
        fail(f"after the bad requests a good order was answered {good_status} {good_body[:200]!r}")
    status = server.stop()
    report = server.stderr()
    reports = [line for line in report.splitlines()
               if "Sanitizer" in line or "runtime error" in line]
    if status != 0:
        fail(f"the server exited {status} after the bad requests")
    for line in reports[:10]:
        fail("sanitizer: " + line)
    kinds = sorted({kind for kind, _ in tally})
    for kind in kinds:
        answers = ", ".join(f"{n} {a}" for (k, a), n in sorted(tally.items()) if k == kind)
        rows.append((f"bad requests: {kind}", answers))
    rows.append((f"bad requests: all {count}{' (AddressSanitizer build)' if sanitized else ''}",
                 f"{count - len(bad)} answered 4xx or closed, {len(bad)} otherwise, "
                 f"in {seconds:.1f} s"))
    rows.append(("after them", f"server {'alive' if alive else 'DEAD'}; a good order answered "
                 f"{good_status}{', rightly' if good_ok else ''}; exit status {status} on SIGTERM; "
                 f"{len(reports)} sanitizer reports"))
    rows.append(("server's VmRSS: before / peak / after the bad requests (VmHWM)",
                 f"{rss_before:.1f} / {peak:.1f} / {rss_after:.1f} MiB ({hwm:.1f})"))


# --- 3. Hostile orders --------------------------------------------------------------------------

def hostile(binary, rng, rows, memory_mib=128):
    # A solve for each hostile order and one left for the small ones.
    server = Server(binary, "--max-solves", "3", "--memory-limit", str(memory_mib),
                    "--time-limit", "10")
    note("hostile orders: one past the memory limit, one to its time limit, small ones meanwhile")
    jobs = {}
    for name, order, limit in (("memory", memory_order(), 10), ("time", json.dumps(long_order()),
                                                               5)):
        status, _, body = server.request("POST", f"/api/jobs?time_limit={limit}", order)
        if status != 202:
            fail(f"the {name} order was answered {status}")
            continue
        jobs[name] = (json.loads(body)["id"], time.monotonic())
    ended = {}
    small, right, waits = 0, 0, []
    sampler = Sampler(server.pid)
    while len(ended) < len(jobs):
        order = small_order(rng)
        start = time.monotonic()
        status, _, body = server.request("POST", "/api/solve", order)
        waits.append(time.monotonic() - start)
        small += 1
        _, expected, _ = command_line(binary, order)
        if status == 200 and same_answer(order, body, expected):
            right += 1
        else:
            fail(f"a small order beside the hostile ones: {status} {body[:200]!r}")
        for name, (job_id, started) in jobs.items():
            if name in ended:
                continue
            job = json.loads(server.request("GET", "/api/jobs/" + job_id)[2])
            if job["state"] not in ("queued", "running"):
                ended[name] = (job, time.monotonic() - started)
            elif time.monotonic() - started > 120:
                fail(f"the {name} order is still {job['state']} after 120 s")
                ended[name] = (job, time.monotonic() - started)
    peak = sampler.stop()
    alive = server.alive()
    status = server.stop()
    if not alive or status != 0:
        fail(f"the server beside the hostile orders: alive {alive}, exit status {status}")
    job, seconds = ended.get("memory", ({}, 0))
    if job.get("state") != "failed" or job.get("error_status") != 500:
        fail(f"the memory order ended {job.get('state')}: {job.get('error')}")
    rows.append((f"an order past the memory limit ({memory_mib} MiB): 10,000 sizes, 100 stocks "
                 "to 10^6", f"{job.get('state')} in {seconds:.1f} s, "
                 f"{job.get('error_status')}: {job.get('error')}"))
    job, seconds = ended.get("time", ({}, 0))
    plan = job.get("plan") or {}
    if job.get("state") != "done" or "time limit" not in str(plan.get("ended")):
        fail(f"the long order ended {job.get('state')}: {plan.get('ended')} {job.get('error')}")
    rows.append(("an order that runs to its time limit (long_order(), time_limit=5)",
                 f"{job.get('state')} in {seconds:.1f} s, {plan.get('status')}: "
                 f"{plan.get('ended')}, cost {plan.get('cost')} over bound "
                 f"{plan.get('lower_bound')}"))
    rows.append(("small orders posted meanwhile, one at a time",
                 f"{right} of {small} answered rightly; wait median "
                 f"{statistics.median(waits):.2f} s, slowest {max(waits):.2f} s"))
    rows.append(("server's peak VmRSS meanwhile; server after", f"{peak:.1f} MiB; "
                 f"{'alive' if alive else 'DEAD'}, exit status {status} on SIGTERM"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary")
    parser.add_argument("--asan", help="the AddressSanitizer build, for the bad requests")
    parser.add_argument("--clients", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--malformed", type=int, default=10000)
    parser.add_argument("--quick", action="store_true",
                        help="20 clients, 2 rounds, 600 bad requests, no hostile orders")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.quick:
        args.clients, args.rounds, args.malformed = 20, 2, 600
    rng = random.Random(args.seed)
    rows = []
    start = time.monotonic()
    load(args.binary, args.clients, args.rounds, rng, rows)
    bad_requests(args.asan or args.binary, args.malformed, rng, rows, args.asan is not None)
    if not args.quick:
        hostile(args.binary, rng, rows)
    print("| Measure | Figure |\n| --- | --- |")
    for what, figure in rows:
        print(f"| {what} | {figure} |")
    print(f"\n{len(FAILURES)} checks failed; the run took {time.monotonic() - start:.0f} s.")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
