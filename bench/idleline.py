#!/usr/bin/env python3
"""The idle dial-up line benchmark: the real program `kelvo`, offscreen, with its first dial-up line
opened at start on COM1, which is a simulated modem (kelvo-modem, its modem lines on a side
channel); once the modem has answered the line's initialisation with OK, nothing calls, and the
program's CPU is measured over the idle span.

    idleline.py BUILD_DIR [--seconds S] [--settle T]

S defaults to 60, T (the calm after the OK, before the span starts) to 5. Printed: the program's
CPU over the span (the run time of all its threads, /proc/PID/task/*/schedstat) in per cent of one
core beside the goal of under 0.2%, and per thread its run time and its wake-ups (voluntary context
switches) a second, which tell what wakes while the line waits. The exit status is 1 when the goal
does not hold or the line did not come up.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from daemon import load, option, wait_until  # noqa: E402  (the daemon benchmark's helpers)

GOAL_PERCENT = 0.2
LINE_LOG = "line1.log"
READY_TEXT = " OK\r\n"
START_LIMIT = 60


def read_text(path):
    try:
        with open(path, errors="replace", newline="") as f:
            return f.read()
    except OSError:
        return ""


def thread_figures(pid):
    """Per thread id: (name, nanoseconds run, voluntary context switches)."""
    figures = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return figures
    for tid in tids:
        base = f"/proc/{pid}/task/{tid}"
        try:
            name = read_text(f"{base}/comm").strip()
            ran = int(read_text(f"{base}/schedstat").split()[0])
            switches = 0
            for line in read_text(f"{base}/status").splitlines():
                if line.startswith("voluntary_ctxt_switches:"):
                    switches = int(line.split()[1])
        except (ValueError, IndexError):
            continue
        figures[tid] = (name, ran, switches)
    return figures


def process_ns(pid):
    """The run time of the whole process, the threads that ended included."""
    fields = read_text(f"/proc/{pid}/stat").rsplit(")", 1)[1].split()
    # utime and stime in clock ticks: what the threads that have ended ran is only kept there.
    return (int(fields[11]) + int(fields[12])) * 1e9 / os.sysconf("SC_CLK_TCK")


class Modem:
    """kelvo-modem with its lines on a socket; its pty is the line's device."""

    def __init__(self, build, work):
        self.lines = os.path.join(work, "modem.lines")
        self.proc = subprocess.Popen([os.path.join(build, "bench", "modem", "kelvo-modem"), "--lines", self.lines],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.pty = None
        for _ in range(2):
            words = self.proc.stdout.readline().split()
            if words[:2] == ["A", "pty"]:
                self.pty = words[2]
        if not self.pty:
            self.stop()
            sys.exit("kelvo-modem gave no pty")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.flush()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Station:
    """A home with mailer.ini and config.bin (bench_LineStation), the program started on it
    offscreen and ended by SIGTERM."""

    def __init__(self, build, root, modem):
        self.build, self.root = build, root
        self.home = os.path.join(root, "home")
        self.logs = os.path.join(self.home, "Logs")
        run_dir = os.path.join(root, "run")
        os.makedirs(self.logs)
        os.makedirs(run_dir, mode=0o700)
        self.ini = os.path.join(root, "mailer.ini")
        with open(self.ini, "w", newline="") as f:
            f.write(f"[Paths]\r\nHomeDir={self.home}\r\nConfig={self.home}\r\nLogs={self.logs}\r\n")
        self.env = dict(os.environ, KELVO_RUNTIME_DIR=run_dir, HOME=root,
                        XDG_DATA_HOME=os.path.join(root, "data"), XDG_CONFIG_HOME=os.path.join(root, "config"),
                        KELVO_REGISTRY=os.path.join(root, "registry.ini"), QT_QPA_PLATFORM="offscreen")
        subprocess.run([os.path.join(build, "bench", "bench_LineStation"), self.home, modem.pty, modem.lines,
                        LINE_LOG], env=self.env, check=True)
        self.proc = None

    def log(self, name):
        return read_text(os.path.join(self.logs, name))

    def start(self):
        self.proc = subprocess.Popen([os.path.join(self.build, "app", "kelvo"), "-I:" + self.ini], env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.proc.pid

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def report(pid, seconds, ran_ns, before, after):
    percent = ran_ns / 1e7 / seconds
    print(f"\n{'thread':<24} {'tid':>8} {'run ms':>10} {'% of a core':>12} {'wake-ups/s':>11}")
    rows = []
    for tid, (name, ran, switches) in after.items():
        _, ran0, switches0 = before.get(tid, (name, 0, 0))
        rows.append((ran - ran0, name, tid, (switches - switches0) / seconds))
    for ran, name, tid, wakes in sorted(rows, reverse=True):
        # The main thread runs the window and its timers.
        name = "main (window)" if tid == str(pid) else name
        print(f"{name:<24} {tid:>8} {ran / 1e6:>10.2f} {ran / 1e7 / seconds:>12.4f} {wakes:>11.2f}")
    gone = len([tid for tid in before if tid not in after])
    if gone:
        print(f"({gone} threads ended during the span)")
    ok = percent < GOAL_PERCENT
    print(f"\nthe program over {seconds:.0f} s with the line idle: {ran_ns / 1e6:.1f} ms of CPU, "
          f"{percent:.3f}% of a core")
    print(f"goal: under {GOAL_PERCENT}% of a core: {'holds' if ok else 'does not hold'}")
    return ok


def main():
    build = sys.argv[1]
    args = sys.argv[2:]
    seconds = float(option(args, "--seconds", 60))
    settle = float(option(args, "--settle", 5))
    top = tempfile.mkdtemp(prefix="kelvo-bench-idleline-")
    ok = False
    modem = Modem(build, top)
    station = None
    try:
        station = Station(build, os.path.join(top, "station"), modem)
        pid = station.start()
        if not wait_until(lambda: READY_TEXT in station.log(LINE_LOG) or station.proc.poll() is not None,
                          START_LIMIT, 0.1):
            print(f"the line did not come up; its log:\n{station.log(LINE_LOG)}")
            return 1
        if station.proc.poll() is not None:
            print(f"the program ended with {station.proc.returncode}:\n{station.log('traps.log')}")
            return 1
        time.sleep(settle)
        print(f"idle dial-up line for {seconds:.0f} s on {os.cpu_count()} cores, load {load()}", flush=True)
        before, cpu0, start = thread_figures(pid), process_ns(pid), time.monotonic()
        time.sleep(seconds)
        after, cpu1, span = thread_figures(pid), process_ns(pid), time.monotonic() - start
        # The threads' run times are exact to the nanosecond; when threads ended meanwhile, only
        # the process's ticks hold what they ran.
        ran_ns = sum(ran - before.get(tid, (None, 0, 0))[1] for tid, (_, ran, _) in after.items())
        if any(tid not in after for tid in before):
            ran_ns = max(ran_ns, cpu1 - cpu0)
        ok = report(pid, span, ran_ns, before, after)
        print(f"load at the end {load()}")
        print(f"the line's log ends: {station.log(LINE_LOG).strip().splitlines()[-1:]}")
    finally:
        if station:
            station.stop()
        modem.stop()
        shutil.rmtree(top, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
