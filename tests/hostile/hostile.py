#!/usr/bin/env python3
"""Runs the kitewing executable on hostile inputs, each under a time and a memory ceiling.

A feed, a bundle, an archive or a server is written by a stranger: whatever it holds, kitewing must
finish in bounded time and memory and say what happened. Each cases_*.py file next to this one
holds the table of one surface: a module-level CASES list of Case rows. A row makes its input in a
scratch folder (and may add routes to the local web server), runs kitewing with its arguments, and
checks the exit status and standard error.

The ceilings hold for an optimised build (the default preset): sanitizers inflate memory. Memory is
the executable's peak resident size (its VmHWM, looked at every few milliseconds), and the child
also runs under an address-space limit a little above the ceiling, so a runaway allocation fails
instead of taking the machine.

Usage: hostile.py KITEWING [NAME-SUBSTRING...]
"""
import dataclasses
import glob
import http.server
import importlib.util
import os
import resource
import signal
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
from typing import Callable, Optional


@dataclasses.dataclass
class Case:
    name: str
    # Makes the inputs in the scratch folder; returns the arguments after the executable. "{url}"
    # in an argument becomes the local server's base address.
    make: Callable[[str, "Server"], list]
    max_seconds: float
    max_mb: int
    # Exit statuses that count as handled; None accepts any that is not a crash or a timeout.
    statuses: Optional[set] = None
    # Text that standard error must hold.
    stderr_has: Optional[str] = None
    # A check of its own on the finished run: (scratch folder, stdout, stderr) -> problem or None.
    check: Optional[Callable[[str, bytes, bytes], Optional[str]]] = None
    # Bytes for standard input, or a function that makes them when the case runs.
    stdin: Optional[object] = None


class Server:
    """A local web server whose paths cases fill with handlers (request handler -> None)."""

    def __init__(self):
        routes = self.routes = {}

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                handler = routes.get(self.path.split("?")[0])
                if handler is None:
                    self.send_error(404)
                    return
                try:
                    handler(self)
                except (BrokenPipeError, ConnectionResetError):
                    pass

            def log_message(self, *args):
                pass

        class ThreadingServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self.httpd = ThreadingServer(("127.0.0.1", 0), Handler)
        self.base = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def route(self, path, handler):
        self.routes[path] = handler
        return self.base + path


def resident_kb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def high_water_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def load_cases(folder):
    cases = []
    for path in sorted(glob.glob(os.path.join(folder, "cases_*.py"))):
        spec = importlib.util.spec_from_file_location(os.path.basename(path)[:-3], path)
        module = importlib.util.module_from_spec(spec)
        sys.modules[spec.name] = module
        spec.loader.exec_module(module)
        cases.extend(module.CASES)
    return cases


def run(kitewing, case, server):
    with tempfile.TemporaryDirectory() as work:
        args = [str(a).replace("{url}", server.base) for a in case.make(work, server)]
        limit = (case.max_mb + 256) * 1024 * 1024

        def ceiling():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            os.setsid()

        # The hostile servers are on this machine: there is a network, whatever the system's monitor
        # says of a machine without a default route (offline, no request would leave at all).
        env = dict(os.environ, LC_ALL="C.UTF-8", TZ="UTC", KITEWING_DATA_DIR=os.path.join(work, "data"),
                   KITEWING_NETWORK="wifi")
        stdin = case.stdin() if callable(case.stdin) else case.stdin
        harness_kb = resident_kb()
        began = time.monotonic()
        child = subprocess.Popen([kitewing] + args, cwd=work, env=env, preexec_fn=ceiling,
                                 stdin=subprocess.PIPE if stdin is not None else subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # Read the output on threads, and watch the child's memory until it ends.
        output = {}

        def drain(name, stream):
            output[name] = stream.read()

        readers = [threading.Thread(target=drain, args=(n, st)) for n, st in (("out", child.stdout), ("err", child.stderr))]
        for reader in readers:
            reader.start()
        if stdin is not None:
            # On a thread of its own: the child may stop reading (and end) before taking it all.
            def feed():
                try:
                    child.stdin.write(stdin)
                    child.stdin.close()
                except BrokenPipeError:
                    pass
            readers.append(threading.Thread(target=feed))
            readers[-1].start()
        timed_out = False
        hwm_kb = None
        while True:
            pid, wait_status, usage = os.wait4(child.pid, os.WNOHANG)
            if pid:
                break
            hwm_kb = max(hwm_kb or 0, high_water_kb(child.pid) or 0) or hwm_kb
            if time.monotonic() - began > case.max_seconds:
                timed_out = True
                os.killpg(child.pid, signal.SIGKILL)
                pid, wait_status, usage = os.wait4(child.pid, 0)
                break
            time.sleep(0.005)
        child.returncode = os.waitstatus_to_exitcode(wait_status)
        for reader in readers:
            reader.join()
        out, err = output.get("out", b""), output.get("err", b"")
        seconds = time.monotonic() - began
        # The kernel's peak for the child (ru_maxrss) is the larger of the executable's own peak and
        # the harness's size, which the child shared between fork and exec. Above the harness's size
        # it is the executable's; below, the high-water mark watched while it ran (VmHWM, which exec
        # starts afresh) is, and a run over before it could be watched is under the harness's size.
        kernel_kb = usage.ru_maxrss
        if kernel_kb > harness_kb * 1.05:
            peak_mb = kernel_kb / 1024.0
        else:
            peak_mb = hwm_kb / 1024.0 if hwm_kb else None
        problems = []
        if timed_out:
            problems.append(f"still running after {case.max_seconds:g} s")
        elif child.returncode < 0:
            problems.append(f"killed by signal {-child.returncode}")
        elif case.statuses is not None and child.returncode not in case.statuses:
            problems.append(f"exit status {child.returncode}, expected one of {sorted(case.statuses)}")
        if peak_mb is not None and peak_mb > case.max_mb:
            problems.append(f"peak memory {peak_mb:.0f} MB over the {case.max_mb} MB ceiling")
        if case.stderr_has and case.stderr_has.encode() not in err:
            problems.append(f"standard error lacks {case.stderr_has!r}")
        if case.check and not timed_out:
            problem = case.check(work, out, err)
            if problem:
                problems.append(problem)
        return problems, seconds, peak_mb, child.returncode, err


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 64
    kitewing = os.path.abspath(sys.argv[1])
    wanted = sys.argv[2:]
    cases = [c for c in load_cases(os.path.dirname(os.path.abspath(__file__)))
             if not wanted or any(w in c.name for w in wanted)]
    server = Server()
    failed = 0
    for case in cases:
        problems, seconds, peak, status, err = run(kitewing, case, server)
        peak_text = f"{peak:.0f} MB" if peak is not None else "under the harness's size"
        verdict = "ok  " if not problems else "FAIL"
        print(f"{verdict} {case.name}: {seconds:.1f} s (ceiling {case.max_seconds:g}), {peak_text} "
              f"(ceiling {case.max_mb} MB), exit {status}")
        if problems:
            failed += 1
            for problem in problems:
                print(f"     {problem}")
            tail = err.decode(errors="replace").strip().splitlines()[-5:]
            for line in tail:
                print(f"     stderr: {line}")
    print(f"hostile: {len(cases) - failed} of {len(cases)} cases held")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
