#!/usr/bin/env python3
"""The daemon load benchmark: the real program `kelvo`, offscreen, with its TCP/IP daemon on one
BinkP port of 127.0.0.1, under many sessions at once; binkd 1.1a answering the same callers beside it.

    daemon.py BUILD_DIR [--sessions N] [--extra K] [--max-out M] [--mib S] [--only in|out] [--nofile F]
              [--hard-nofile H]
    daemon.py BUILD_DIR --flat M [--sessions N] [--rounds R] [--extra K] [--mib S]
    daemon.py BUILD_DIR --window [--sessions N] [--extra K] [--mib S]

Phases (N defaults to 200, K to 5, M to N / 2, S to 1):
- ours answering: the daemon's maximum incoming is N; N kelvo-xfer BinkP callers start at once,
  each sending S MiB and receiving S MiB (the station's outbound holds a file for every caller).
  Every session must complete with identical files both ways; once the callers have ended the
  program must hold no more descriptors or threads than when idle (/proc/PID/fd, /proc/PID/task;
  the logs it opens when first written to and keeps for its run, access_log, agent_log,
  binary_log, polls.log and ipdaemon.log, apart),
  and its peak RSS (VmHWM, reset before the phase) must stay under 1 MB per session above its
  idle RSS.
- busy: N plain connections take every slot (each is held until the daemon has started its
  session on it); K more kelvo-xfer callers must each get the busy answer. Once the holders close,
  the descriptors and threads must be back at idle again.
- binkd answering: binkd with maxservers N answers the same N callers (and the K extra ones
  likewise); its memory is the peak of the proportional set size (Pss) summed over binkd and its
  session children (forked children share pages, which RSS would count again for each), its CPU
  that of binkd and of its reaped children.
- ours calling: a fresh station whose outbound holds crash mail for N nodes, each an IP override
  to a kelvo-xfer BinkP peer listening on a port of its own; the daemon's polls thread calls them
  with at most M outgoing connections at once (a round of the thread takes what its free
  outgoing slots allow, and a slot given back goes to the next waiting poll at once) until every
  poll is done. Every peer must receive its file and deliver its own; the program's own
  connections to the peers (its sockets, not the peers' ends) seen at once never exceed M. Its
  time runs from the first call to the last poll done, printed beside the sessions' own time (the
  connections' times summed, and that shared among the M slots).
  A hub's drain with the default maximum of outgoing calls: --only out --sessions 100 --max-out 4.

--window runs the answering phase of ours three times: offscreen as above; on a display of its own
(Xvfb with the trayer tray host, the xcb platform) with the main window walked to the daemon's tab
by Ctrl+Tab and a mirror opened by F4 (System -> Mirror), which Ctrl+Tab takes to the first
session's tab once the sessions run; and with the window minimized to the tray by a click on its
icon. It prints the main thread's CPU (/proc/PID/task/PID/stat) in per cent of one core over
the phase and the CPU per session of each, with the ratios of the window to minimized and to
offscreen; the goals are the main thread under 10% of a core in the window and its CPU per session
within 1.2x of minimized.

--nofile F starts the program and binkd with a soft limit of F descriptors (a stock system gives
1024), the benchmark's own otherwise; --hard-nofile H with a hard limit of H, which the program
raises its soft limit to. Where the limit stops the daemon below its maximum of incoming, the
surplus callers must get the busy answer; the benchmark says how many did.

--flat M runs only the answering phase of ours, with M sessions and with N, --rounds R times each
(default 3) in turn, and prints the CPU per session of each round, the medians and their ratio
beside the goal: at N within 1.2x of M (`--sessions 1000 --flat 200`).

Printed for each: sessions, failures, wall time, peak memory above idle and per session, CPU
per session, and the ratios of ours to binkd. The exit status is 1 when a check of ours failed.
"""
import hashlib
import os
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import xdisplay

PASSWORD = "secret"
STATION = "2:5020/2"
CALLER_NODE = 1000
PEER_NODE = 3000
NET_HEX = "139c"
CALL_LIMIT = 900
SETTLE_LIMIT = 120
TICK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")
BUSY_TEXT = "Remote is busy"
# The daemon's log lines of a call answered busy for want of descriptors.
DESCRIPTOR_BUSY_TEXTS = ("descriptors free - call from", "Out of descriptors - call from")
# CPU per session answering --sessions N within this factor of answering --flat M.
FLAT_GOAL = 1.2


# --nofile N: the soft limit of descriptors the answerer and the station start with (1024 on a
# stock system); None keeps the one of the benchmark.
NOFILE = None


# --hard-nofile H: the hard limit they start with, which the program may raise its soft limit to.
HARD_NOFILE = None


def descriptor_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if HARD_NOFILE is not None:
        hard = min(HARD_NOFILE, hard)
    if NOFILE is not None:
        soft = NOFILE
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(soft, hard), hard))


def option(args, name, default):
    if name in args:
        return args[args.index(name) + 1]
    return default


def binkd_program():
    for d in os.environ.get("PATH", "").split(":") + ["/usr/sbin", "/usr/bin"]:
        path = os.path.join(d, "binkd")
        if os.access(path, os.X_OK):
            return path
    return None


def free_ports(count):
    """count distinct free ports of 127.0.0.1: every socket is held until all are chosen."""
    held = []
    try:
        for _ in range(count):
            s = socket.socket()
            s.bind(("127.0.0.1", 0))
            held.append(s)
        return [s.getsockname()[1] for s in held]
    finally:
        for s in held:
            s.close()


def tcp_lines():
    lines = []
    for name in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(name) as f:
                lines += [line.split() for line in f.readlines()[1:]]
        except OSError:
            pass
    return lines


def listening(port):
    want = f":{port:04X}"
    return any(fields[1].endswith(want) and fields[3] == "0A" for fields in tcp_lines())


def wait_until(check, limit, step=0.05):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(step)
    return check()


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


# --- what /proc tells of a process -------------------------------------------------------------


def status_kb(pid, key):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def descriptors(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return 0


def socket_inodes(pid):
    """The inodes of the sockets the process holds open (/proc/PID/fd)."""
    inodes = set()
    try:
        names = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return inodes
    for name in names:
        try:
            target = os.readlink(f"/proc/{pid}/fd/{name}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    return inodes


def open_files_limit(pid):
    """The soft limit of descriptors the process runs with (it may have raised it itself)."""
    try:
        with open(f"/proc/{pid}/limits") as f:
            for line in f:
                if line.startswith("Max open files"):
                    return line.split()[3]
    except OSError:
        pass
    return "?"


def threads(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/task"))
    except OSError:
        return 0


def cpu_seconds(pid, children=False):
    """User plus system time; with children, that of the children waited for too."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # fields[0] is the state (field 3): utime is field 14.
    ticks = int(fields[11]) + int(fields[12])
    if children:
        ticks += int(fields[13]) + int(fields[14])
    return ticks / TICK


def thread_cpu_seconds(pid, tid):
    """User plus system time of one thread; the main thread's id is the process's."""
    with open(f"/proc/{pid}/task/{tid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def catches_sigterm(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return bool(int(line.split()[1], 16) & (1 << (signal.SIGTERM - 1)))
    except OSError:
        pass
    return False


def child_pids(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def pss_kb(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree_pss_kb(pid):
    return pss_kb(pid) + sum(pss_kb(c) for c in child_pids(pid))


class Sampler(threading.Thread):
    """Samples a process while a phase runs: peak memory (VmRSS, or Pss over its children), peak
    threads and descriptors, and, when given ports, the peak of the process's own connections to
    one of them.

    Only sockets the process holds open count, one each (by inode), while connected: established,
    or closing on the peer's side but not yet on its own (it still holds the slot then). Counting
    by the peers' ends instead can also count a peer's end that outlives the program's, an end of
    another process whose port happens to be a peer's, and a line that /proc/net/tcp shows twice
    when its table changes between two reads of one pass."""

    # ESTABLISHED and CLOSE_WAIT in /proc/net/tcp.
    ESTABLISHED, CLOSE_WAIT = "01", "08"

    def __init__(self, pid, tree=False, ports=None, step=0.02):
        super().__init__(daemon=True)
        self.pid, self.tree, self.ports, self.step = pid, tree, ports, step
        self.peak_kb = self.peak_threads = self.peak_fds = self.peak_conns = 0
        self.first_conn = None
        # Per peer port: when a connection of the process to it was first and last seen, and the
        # same for the time after the peer had hung up.
        self.conn_seen = {}
        self.hung_up_seen = {}
        self.halt = threading.Event()

    def run(self):
        wanted = {f":{p:04X}" for p in self.ports} if self.ports else set()
        while not self.halt.is_set():
            kb = tree_pss_kb(self.pid) if self.tree else status_kb(self.pid, "VmRSS")
            self.peak_kb = max(self.peak_kb, kb)
            self.peak_threads = max(self.peak_threads, threads(self.pid))
            self.peak_fds = max(self.peak_fds, descriptors(self.pid))
            if wanted:
                now = time.monotonic()
                own = socket_inodes(self.pid)
                # The inode is the tenth field.
                held = {fl[9]: (fl[2][-5:], fl[3]) for fl in tcp_lines()
                        if fl[3] in (self.ESTABLISHED, self.CLOSE_WAIT) and fl[2][-5:] in wanted
                        and fl[9] in own}
                for peer, state in held.values():
                    self.conn_seen.setdefault(peer, [now, now])[1] = now
                    if state == self.CLOSE_WAIT:
                        self.hung_up_seen.setdefault(peer, [now, now])[1] = now
                conns = len(held)
                self.peak_conns = max(self.peak_conns, conns)
                if conns and self.first_conn is None:
                    self.first_conn = time.monotonic()
            self.halt.wait(self.step * (5 if self.tree else 1))

    def stop(self):
        self.halt.set()
        self.join()

    def connected_seconds(self):
        """The connections' times summed, one a port, as far as the sampling step sees them."""
        return sum(last - first + self.step for first, last in self.conn_seen.values())

    def hung_up_seconds(self):
        """The part of connected_seconds after the peers had hung up."""
        return sum(last - first + self.step for first, last in self.hung_up_seen.values())


def reset_peak_rss(pid):
    # Writing 5 resets VmHWM to the present RSS.
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


def settle(pid, limit=SETTLE_LIMIT, calm=2.0):
    """Waits until the descriptor and thread counts have stayed the same for calm seconds."""
    last, since = None, time.monotonic()
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        now = (session_descriptors(pid), threads(pid))
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= calm:
            break
        time.sleep(0.1)
    return last


# The program opens these logs when it first writes to them and holds them for the rest of its run.
PROGRAM_LOGS = ("access_log", "agent_log", "binary_log", "polls.log", "ipdaemon.log")


def descriptor_targets(pid):
    """What the descriptors stand for, but the logs the program holds for its whole run."""
    targets = []
    try:
        names = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return targets
    for name in names:
        try:
            target = os.readlink(f"/proc/{pid}/fd/{name}")
        except OSError:
            continue
        if os.path.basename(target) not in PROGRAM_LOGS:
            targets.append(target)
    return targets


def session_descriptors(pid):
    return len(descriptor_targets(pid))


def new_targets(pid, idle_targets):
    """The files among the descriptors that were not open when idle (sockets and other kinds by
    kind)."""
    left = {}
    for target in descriptor_targets(pid):
        key = target if target.startswith("/") else target.split(":")[0]
        left[key] = left.get(key, 0) + 1
    for target in idle_targets:
        key = target if target.startswith("/") else target.split(":")[0]
        if key in left:
            left[key] -= 1
    return ", ".join(f"{k} x{v}" if v > 1 else k for k, v in left.items() if v > 0)


def idle_state(pid, calm=2.0):
    """(descriptors, threads, what the descriptors stand for) once the counts have settled."""
    fds, tasks = settle(pid, calm=calm)
    return fds, tasks, descriptor_targets(pid)


def back_to_idle(pid, idle, limit=SETTLE_LIMIT):
    """(descriptors, threads, the new files) left above idle once the counts are back or the
    bound has passed."""
    idle_fds, idle_threads, idle_targets = idle
    wait_until(lambda: session_descriptors(pid) <= idle_fds and threads(pid) <= idle_threads, limit, 0.1)
    fds, tasks = session_descriptors(pid) - idle_fds, threads(pid) - idle_threads
    return fds, tasks, new_targets(pid, idle_targets) if fds > 0 else ""


# --- data and the BinkP callers ----------------------------------------------------------------


def make_data(top, count, mib):
    """Per session i: c<i>.bin (the caller's or peer's file) and d<i>.bin (the station's)."""
    data = os.path.join(top, "data")
    os.makedirs(data)
    digests = {}
    for i in range(count):
        for kind in ("c", "d"):
            name = f"{kind}{i:04d}.bin"
            blob = os.urandom(mib << 20)
            with open(os.path.join(data, name), "wb") as f:
                f.write(blob)
            digests[name] = hashlib.sha256(blob).hexdigest()
    return data, digests


def node_address(node):
    return f"2:5020/{node}"


def flow_name(outbound, node, kind):
    return os.path.join(outbound, f"{NET_HEX}{node:04x}.{kind}lo")


def xfer(build, transport, own, files, recv, log):
    argv = [os.path.join(build, "tools", "xfer", "kelvo-xfer"), "binkp"] + transport + [
        "--addr", own, "--remote", STATION, "--password", PASSWORD, "--timeout", "120",
        "--recv", recv, "--log", log]
    for path in files:
        argv += ["--send", path]
    return argv


def collect(procs, late_text):
    """Exit codes and outputs of processes that share one deadline; a late one is killed."""
    deadline = time.monotonic() + CALL_LIMIT
    results = []
    for proc in procs:
        try:
            out, _ = proc.communicate(timeout=max(1, deadline - time.monotonic()))
            results.append((proc.returncode, out))
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            results.append((-1, late_text))
    return results


class Callers:
    """kelvo-xfer BinkP callers of port, started at once; caller i is node CALLER_NODE + i."""

    def __init__(self, build, work, data, port, first, count):
        self.entries = []
        for i in range(first, first + count):
            recv = os.path.join(work, f"caller{i:04d}")
            os.makedirs(recv, exist_ok=True)
            log = recv + ".log"
            argv = xfer(build, ["--connect", f"127.0.0.1:{port}"], node_address(CALLER_NODE + i),
                        [os.path.join(data, f"c{i:04d}.bin")], recv, log)
            self.entries.append((i, recv, log, argv))
        self.procs = []

    def start(self):
        self.procs = []
        for _, recv, _, argv in self.entries:
            with open(recv + ".err", "w") as err:
                self.procs.append(subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=err, text=True))

    def wait(self):
        return collect(self.procs, "timed out")


def last_words(out, err_file):
    """The last line a harness wrote, on standard output or else on standard error."""
    text = out.strip() or (open(err_file, errors="replace").read().strip() if os.path.exists(err_file) else "")
    return text.splitlines()[-1] if text else ""


def check_answered(entries, results, digests, inbound, label):
    """Failures of answered sessions: exit status, the station's file at the caller, the caller's
    file at the station."""
    failures = []
    arrived = {}
    for name in os.listdir(inbound) if os.path.isdir(inbound) else []:
        arrived[name] = digest(os.path.join(inbound, name))
    for (i, recv, log, _), (rc, out) in zip(entries, results):
        want_here, want_there = f"d{i:04d}.bin", f"c{i:04d}.bin"
        got = os.path.join(recv, want_here)
        why = None
        if rc != 0:
            why = f"exit {rc}: {last_words(out, recv + '.err')}"
        elif not os.path.exists(got) or digest(got) != digests[want_here]:
            why = f"{want_here} did not arrive whole"
        elif arrived.get(want_there) != digests[want_there]:
            why = f"{want_there} did not arrive whole at the {label}"
        if why:
            failures.append(f"caller {i}: {why} (log {log})")
    return failures


def hold_slots(port, count, limit=60):
    """count plain connections, each held until the answerer has started its session on it (its
    first bytes have come); None when they did not all get that far."""
    holders = []
    for _ in range(count):
        s = socket.create_connection(("127.0.0.1", port), timeout=limit)
        holders.append(s)
    for s in holders:
        try:
            if not s.recv(1):
                break
        except OSError:
            break
    else:
        return holders
    for s in holders:
        s.close()
    return None


def busy_round(build, work, data, port, sessions, extra):
    """(extra callers that got the busy answer, extra, notes) with every slot held."""
    holders = hold_slots(port, sessions)
    if holders is None:
        return 0, extra, ["the slots could not all be taken by plain connections"]
    try:
        callers = Callers(build, os.path.join(work, "busy"), data, port, sessions, extra)
        callers.start()
        results = callers.wait()
    finally:
        for s in holders:
            s.close()
    busy = 0
    notes = []
    for (i, _, log, _), (rc, out) in zip(callers.entries, results):
        text = open(log, errors="replace").read() if os.path.exists(log) else ""
        if rc != 0 and BUSY_TEXT in text:
            busy += 1
        else:
            notes.append(f"extra caller {i}: exit {rc}, no busy answer (log {log})")
    return busy, extra, notes


# --- our station -------------------------------------------------------------------------------


class Station:
    """A home with mailer.ini and config.bin (bench_DaemonStation) and the program started on it
    offscreen, or on a display in its window, ended by SIGTERM."""

    def __init__(self, build, root, port, max_in, max_out, nodes, display=None, address=STATION):
        self.build, self.root, self.port = build, root, port
        self.home = os.path.join(root, "home")
        self.run_dir = os.path.join(root, "run")
        os.makedirs(self.home)
        os.makedirs(self.run_dir, mode=0o700)
        self.ini = os.path.join(root, "mailer.ini")
        self.dirs = {"Logs": "Logs", "Flags": "flags", "Outbound": "out", "Inbound": "in",
                     "SecureInbound": "insec", "TempInbound": "intmp"}
        with open(self.ini, "w", newline="") as f:
            f.write(f"[Paths]\r\nHomeDir={self.home}\r\nConfig={self.home}\r\n")
            for key, name in self.dirs.items():
                f.write(f"{key}={self.home}/{name}\r\n")
                os.makedirs(os.path.join(self.home, name), exist_ok=True)
            if display:
                # English captions, which the titles are matched by, and the window at a known place.
                f.write("[Sizes]\r\nMainForm=0,0,900,600,0\r\n[Interface]\r\nLanguage=0\r\n")
        self.env = dict(os.environ, KELVO_RUNTIME_DIR=self.run_dir, HOME=root,
                        XDG_DATA_HOME=os.path.join(root, "data"), XDG_CONFIG_HOME=os.path.join(root, "config"),
                        KELVO_REGISTRY=os.path.join(root, "registry.ini"), QT_QPA_PLATFORM="offscreen")
        if display:
            # No input method or session bus of the machine's reaches the program.
            xdg_run = os.path.join(root, "xdg-run")
            os.makedirs(xdg_run, mode=0o700)
            self.env = display.env(dict(self.env, QT_QPA_PLATFORM="xcb", QT_IM_MODULE="",
                                        DBUS_SESSION_BUS_ADDRESS="disabled:", XDG_RUNTIME_DIR=xdg_run))
        nodes_file = os.path.join(root, "nodes.txt")
        with open(nodes_file, "w") as f:
            for node, host in nodes:
                f.write(f"{node} {host or ''}\n")
        setup = [os.path.join(build, "bench", "bench_DaemonStation"), self.home, address, str(port),
                 str(max_in), str(max_out), PASSWORD, nodes_file]
        subprocess.run(setup, env=self.env, check=True)
        self.proc = None

    def path(self, key):
        return os.path.join(self.home, self.dirs[key])

    def log(self, name):
        path = os.path.join(self.path("Logs"), name)
        return open(path, errors="replace").read() if os.path.exists(path) else ""

    def start(self):
        self.proc = subprocess.Popen([os.path.join(self.build, "app", "kelvo"), "-I:" + self.ini], env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=descriptor_limit)
        up = wait_until(lambda: catches_sigterm(self.proc.pid) or self.proc.poll() is not None, 60)
        if not up or self.proc.poll() is not None or not wait_until(lambda: listening(self.port), 60):
            self.kill()
            sys.exit("the program did not come up:\n" + self.log("traps.log") + self.log("ipdaemon.log"))
        return self.proc.pid

    def stop(self):
        """Notes of an unclean stop."""
        self.proc.send_signal(signal.SIGTERM)
        try:
            rc = self.proc.wait(timeout=120)
        except subprocess.TimeoutExpired:
            self.kill()
            return ["the program did not end within 120 s of SIGTERM"]
        notes = [] if rc == 0 else [f"the program ended with {rc} at SIGTERM"]
        if self.log("traps.log"):
            notes.append("traps.log: " + self.log("traps.log")[:2000])
        copies = self.copies()
        if copies:
            notes.append(f"copies of the program were left running (pids {copies}); killed")
            self.kill()
        return notes

    def copies(self):
        """Processes of this station's runtime directory: a fatal error restarts the program as a
        copy of its own, which no one waits for."""
        mark = f"KELVO_RUNTIME_DIR={self.run_dir}".encode()
        found = []
        for name in os.listdir("/proc"):
            if not name.isdigit() or (self.proc and int(name) == self.proc.pid):
                continue
            try:
                with open(f"/proc/{name}/environ", "rb") as f:
                    if mark in f.read().split(b"\0"):
                        found.append(int(name))
            except OSError:
                pass
        return found

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for pid in self.copies():
            os.kill(pid, signal.SIGKILL)


# --- binkd -------------------------------------------------------------------------------------


class Binkd:
    def __init__(self, program, root, port, sessions, nodes):
        self.root, self.port = root, port
        for sub in ("outb", "inb", "inb-ns", "log"):
            os.makedirs(os.path.join(root, sub), exist_ok=True)
        self.cfg = os.path.join(root, "binkd.cfg")
        with open(self.cfg, "w") as f:
            f.write(f"""domain fidonet {root}/outb 2
address {STATION}@fidonet
sysname "Bench"
location "Loopback"
sysop "Bench"
nodeinfo 115200,TCP,BINKP
log {root}/log/binkd.log
loglevel 4
conlog 0
maxservers {sessions}
iport {port}
listen 127.0.0.1:{port}
inbound {root}/inb
inbound-nonsecure {root}/inb-ns
pid-file {root}/binkd.pid
""")
            for address in nodes:
                f.write(f"node {address}@fidonet - {PASSWORD}\n")
        self.program = program
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen([self.program, "-s", "-q", self.cfg], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, preexec_fn=descriptor_limit)
        if not wait_until(lambda: listening(self.port), 30):
            self.stop()
            sys.exit("binkd did not come up")
        return self.proc.pid

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


# --- the phases --------------------------------------------------------------------------------


class Figures:
    def __init__(self, label, sessions):
        self.label, self.sessions = label, sessions
        self.failures = []
        self.seconds = self.cpu = self.main_cpu = 0.0
        self.peak_kb = self.idle_kb = 0
        self.notes = []

    def per_session_kb(self):
        return max(0, self.peak_kb - self.idle_kb) / max(1, self.sessions)

    def cpu_ms(self):
        return self.cpu * 1000 / max(1, self.sessions)

    def main_percent(self):
        """The main thread's CPU over the phase, in per cent of one core."""
        return self.main_cpu * 100 / self.seconds if self.seconds else 0.0


def write_flows(outbound, first_node, count, data, kind):
    for i in range(count):
        with open(flow_name(outbound, first_node + i, kind), "w", newline="") as f:
            f.write(os.path.join(data, f"d{i:04d}.bin") + "\r\n")


def answer_phase(label, pid, tree, sample_kb, callers, during=None):
    """Runs the callers against an idle answerer; fills the figures except the checks. during,
    when given, is called once the callers have started (what a user does meanwhile)."""
    figures = Figures(label, 0)
    idle = idle_state(pid)
    figures.idle_kb = sample_kb()
    if not tree:
        reset_peak_rss(pid)
    cpu_before = cpu_seconds(pid, children=tree)
    main_before = thread_cpu_seconds(pid, pid)
    sampler = Sampler(pid, tree=tree)
    sampler.start()
    start = time.monotonic()
    callers.start()
    if during:
        during(figures, idle)
    entries, results = callers.entries, callers.wait()
    figures.seconds = time.monotonic() - start
    if tree:
        wait_until(lambda: not child_pids(pid), SETTLE_LIMIT, 0.1)
    sampler.stop()
    figures.cpu = cpu_seconds(pid, children=tree) - cpu_before
    figures.main_cpu = thread_cpu_seconds(pid, pid) - main_before
    figures.peak_kb = max(sampler.peak_kb, 0 if tree else status_kb(pid, "VmHWM"))
    return figures, entries, results, idle, sampler


def short_of_descriptors(station, entries, results):
    """The callers the daemon answered busy for want of descriptors, by the count of its log's
    lines saying so: (callers, those of the failures they account for)."""
    refused = sum(station.log("ipdaemon.log").count(text) for text in DESCRIPTOR_BUSY_TEXTS)
    busy = []
    for (i, _, log, _), (rc, _) in zip(entries, results):
        if len(busy) < refused and rc != 0 and BUSY_TEXT in open(log, errors="replace").read():
            busy.append(i)
    return refused, {f"caller {i}:" for i in busy}


def ours_answering(build, top, data, digests, sessions, extra, tag=""):
    work = os.path.join(top, "ours-in" + tag)
    port = free_ports(1)[0]
    nodes = [(node_address(CALLER_NODE + i), None) for i in range(sessions + extra)]
    station = Station(build, os.path.join(work, "station"), port, sessions, 0, nodes)
    write_flows(station.path("Outbound"), CALLER_NODE, sessions, data, "f")
    pid = station.start()
    try:
        callers = Callers(build, os.path.join(work, "callers"), data, port, 0, sessions)
        figures, entries, results, idle, sampler = answer_phase("ours answering", pid, False,
                                                                lambda: status_kb(pid, "VmRSS"), callers)
        figures.sessions = sessions
        figures.failures = check_answered(entries, results, digests, station.path("SecureInbound"), "daemon")
        refused, busy = short_of_descriptors(station, entries, results)
        if refused:
            # The descriptor limit stops the daemon before its maximum: the surplus callers are
            # to get the busy answer, which is then no failure.
            figures.notes.append(f"the descriptor limit ({open_files_limit(pid)} a process) stopped {refused} "
                                 f"calls below the maximum of {sessions}: {len(busy)} callers got the busy answer")
            figures.failures = [f for f in figures.failures if not any(f.startswith(b) for b in busy)]
        fds, tasks, what = back_to_idle(pid, idle)
        figures.notes.append(f"idle {idle[0]} descriptors, {idle[1]} threads; peak {sampler.peak_fds} "
                             f"descriptors, {sampler.peak_threads} threads; after the sessions "
                             f"{fds:+d} descriptors, {tasks:+d} threads")
        if fds > 0 or tasks > 0:
            figures.failures.append(f"left after the sessions: {fds} descriptors ({what}), {tasks} threads")
        if figures.per_session_kb() >= 1024:
            figures.failures.append(f"memory {figures.per_session_kb():.0f} KB per session, goal under 1024 KB")
        if extra:
            busy, asked, notes = busy_round(build, work, data, port, sessions, extra)
            figures.notes.append(f"busy answer to {busy} of {asked} callers beyond the maximum of {sessions}")
            figures.failures += notes
            fds, tasks, what = back_to_idle(pid, idle)
            figures.notes.append(f"after the held slots closed: {fds:+d} descriptors, {tasks:+d} threads")
            if fds > 0 or tasks > 0:
                figures.failures.append(f"left after the held slots: {fds} descriptors ({what}), {tasks} threads")
    finally:
        figures_stop = station.stop()
    figures.failures += figures_stop
    return figures


# --- the window ----------------------------------------------------------------------------------

MAIN_TITLE = r"^Tamrel \[Main\]"
MIRROR_TITLE = r"^Tamrel \[Mirror"
VIEWS = (" - Poll Manager", " - Outbound Manager", " - TCP/IP Daemon")
DAEMON_VIEW = " - TCP/IP Daemon"
# The main thread's share of one core with the window shown, and the window's CPU per session
# against the run with it minimized.
MAIN_THREAD_GOAL = 10.0
WINDOW_CPU_GOAL = 1.2


def shows_view(title):
    """Whether the window shows one of the views of its own rather than a line."""
    return title.endswith(VIEWS)


def walk_to_daemon(display, window, presses=6):
    """Ctrl+Tab, which walks the tabs (Polls, Outbound, then the daemon's), until the window shows
    the daemon; its title then."""
    title = display.title(window)
    for _ in range(presses):
        if title.endswith(DAEMON_VIEW):
            break
        display.keys(window, "ctrl+Tab")
        title = display.wait_for_title(window, lambda t, before=title: t != before)
    return title


def follow_session(display, mirror, pid, idle, figures, attempts=5):
    """What a user does once the sessions run: Ctrl+Tab in the mirror, from the daemon's tab to the
    one after it, the first session's."""
    wait_until(lambda: threads(pid) > idle[1], 60, 0.05)
    for _ in range(attempts):
        display.keys(mirror, "ctrl+Tab")
        title = display.wait_for_title(mirror, lambda t: not t.endswith(DAEMON_VIEW))
        if not shows_view(title):
            figures.notes.append(f"the mirror follows a session: \"{title}\"")
            return
        # No session's tab yet: the walk went round to the polls.
        walk_to_daemon(display, mirror)
        time.sleep(0.2)
    figures.failures.append("no session's tab came up in the mirror")


def ours_in_window(build, top, data, digests, sessions, display, minimized):
    """The answering phase with the program in its window on the daemon's tab: with a mirror
    opened on one session, or minimized to the tray."""
    label = "ours minimized" if minimized else "ours in window"
    work = os.path.join(top, label.replace(" ", "-"))
    port = free_ports(1)[0]
    nodes = [(node_address(CALLER_NODE + i), None) for i in range(sessions)]
    station = Station(build, os.path.join(work, "station"), port, sessions, 0, nodes, display=display)
    write_flows(station.path("Outbound"), CALLER_NODE, sessions, data, "f")
    pid = station.start()
    figures = Figures(label, sessions)
    try:
        main = display.wait_for_window(MAIN_TITLE)
        if not main:
            figures.failures.append("the main window did not show")
            return figures
        if not walk_to_daemon(display, main).endswith(DAEMON_VIEW):
            figures.failures.append(f"Ctrl+Tab did not reach the daemon's tab (\"{display.title(main)}\")")
            return figures
        if minimized and not (display.click_tray_icon("^kelvo$") and display.wait_window_gone(MAIN_TITLE)):
            figures.failures.append("a click on the tray icon did not minimize the window")
            return figures
        mirror = None
        if not minimized:
            # System -> Mirror (F4): a mirror of the view the main window shows, the daemon's.
            display.keys(main, "F4")
            mirror = display.wait_for_window(MIRROR_TITLE, 30)
            if not mirror:
                figures.failures.append("F4 opened no mirror")
                return figures

        def follow(phase, idle):
            follow_session(display, mirror, pid, idle, phase)

        callers = Callers(build, os.path.join(work, "callers"), data, port, 0, sessions)
        figures, entries, results, _, _ = answer_phase(label, pid, False, lambda: status_kb(pid, "VmRSS"),
                                                       callers, follow if mirror else None)
        figures.sessions = sessions
        figures.failures += check_answered(entries, results, digests, station.path("SecureInbound"), "daemon")
        if mirror:
            figures.notes.append(f"the main window shows \"{display.title(main)}\", the mirror "
                                 f"\"{display.title(mirror)}\" after the sessions")
    finally:
        figures.failures += station.stop()
    return figures


def report_window(offscreen, window, minimized):
    def ratio(a, b):
        return f"{a / b:.2f}x" if b else "-"

    print()
    def main_ms(f):
        return f.main_cpu * 1000 / max(1, f.sessions)

    print(f"{'':<22} {'sessions':>8} {'failures':>8} {'time s':>8} {'main thread':>11} {'main thread':>11} "
          f"{'CPU ms/session':>14}")
    print(f"{'':<22} {'':>8} {'':>8} {'':>8} {'% of a core':>11} {'ms/session':>11}")
    for f in (offscreen, window, minimized):
        print(f"{f.label:<22} {f.sessions:>8} {len(f.failures):>8} {f.seconds:>8.2f} {f.main_percent():>11.1f} "
              f"{main_ms(f):>11.2f} {f.cpu_ms():>14.1f}")
    for other in (minimized, offscreen):
        print(f"{'  window / ' + other.label.split()[-1]:<22} {'':>8} {'':>8} {'':>8} {'':>11} "
              f"{ratio(main_ms(window), main_ms(other)):>11} {ratio(window.cpu_ms(), other.cpu_ms()):>14}")
    print()
    main_ok = window.main_percent() < MAIN_THREAD_GOAL
    cpu_ok = minimized.cpu_ms() > 0 and window.cpu_ms() / minimized.cpu_ms() <= WINDOW_CPU_GOAL
    print(f"goal: main thread under {MAIN_THREAD_GOAL:.0f}% of a core with the window shown: "
          f"{'holds' if main_ok else 'does not hold'} ({window.main_percent():.1f}%)")
    print(f"goal: CPU per session in the window within {WINDOW_CPU_GOAL}x of minimized: "
          f"{'holds' if cpu_ok else 'does not hold'} ({ratio(window.cpu_ms(), minimized.cpu_ms())})")
    if not main_ok:
        window.failures.append(f"main thread {window.main_percent():.1f}% of a core, goal under "
                               f"{MAIN_THREAD_GOAL:.0f}%")
    if not cpu_ok:
        window.failures.append(f"CPU per session {ratio(window.cpu_ms(), minimized.cpu_ms())} of minimized, "
                               f"goal at most {WINDOW_CPU_GOAL}x")
    for f in (offscreen, window, minimized):
        for note in f.notes:
            print(f"{f.label}: {note}")
        for failure in f.failures[:20]:
            print(f"{f.label}: FAILED {failure}")


def window_runs(build, top, data, digests, sessions, extra):
    """The answering phase offscreen, in the window with a mirror, and minimized to the tray."""
    missing = xdisplay.missing_tools()
    if missing:
        sys.exit(f"--window needs {', '.join(missing)} (scripts/deps --test installs them)")
    offscreen = ours_answering(build, top, data, digests, sessions, extra)
    offscreen.label = "ours offscreen"
    print(f"ours offscreen done, load {load()}", flush=True)
    display = xdisplay.Display()
    try:
        if not display.start():
            sys.exit("Xvfb or its tray did not come up")
        window = ours_in_window(build, top, data, digests, sessions, display, False)
        print(f"ours in window done, load {load()}", flush=True)
        minimized = ours_in_window(build, top, data, digests, sessions, display, True)
        print(f"ours minimized done, load {load()}", flush=True)
    finally:
        display.stop()
    report_window(offscreen, window, minimized)
    return [offscreen, window, minimized]


def flat_rounds(build, top, data, digests, small, large, rounds, extra):
    """The answering phase of ours with small and with large numbers of sessions, rounds times
    each, in turn; the medians of the CPU per session and their ratio beside the goal."""
    runs = {small: [], large: []}
    for r in range(rounds):
        for n in (small, large):
            tag = f"-{n}-{r}-{len(runs[n])}"
            f = ours_answering(build, top, data, digests, n, extra, tag=tag)
            f.label = f"ours {n} #{r + 1}"
            runs[n].append(f)
            # A thousand sessions leave some GB of files received both ways: a round that passed
            # gives its room to the next.
            if not f.failures:
                shutil.rmtree(os.path.join(top, "ours-in" + tag), ignore_errors=True)
            print(f"{f.label}: {f.cpu_ms():.1f} CPU ms/session in {f.seconds:.1f} s, {len(f.failures)} failures, "
                  f"load {load()}", flush=True)
    medians = {n: statistics.median(f.cpu_ms() for f in runs[n]) for n in runs}
    print()
    print(f"{'sessions':>8} {'CPU ms/session, each round':>40} {'median':>8}")
    for n in (small, large):
        print(f"{n:>8} {' '.join(f'{f.cpu_ms():7.1f}' for f in runs[n]):>40} {medians[n]:>8.1f}")
    ratio = medians[large] / medians[small] if medians[small] else float("inf")
    print()
    print(f"goal: CPU per session at {large} within {FLAT_GOAL}x of {small}: "
          f"{'holds' if ratio <= FLAT_GOAL else 'does not hold'} ({ratio:.2f}x)")
    rows = runs[small] + runs[large]
    for f in rows:
        for note in f.notes:
            print(f"{f.label}: {note}")
        for failure in f.failures[:20]:
            print(f"{f.label}: FAILED {failure}")
    if ratio > FLAT_GOAL:
        rows[-1].failures.append(f"CPU per session {ratio:.2f}x from {small} to {large}, goal at most {FLAT_GOAL}x")
    return rows


def binkd_answering(program, build, top, data, digests, sessions, extra):
    work = os.path.join(top, "binkd-in")
    port = free_ports(1)[0]
    binkd = Binkd(program, os.path.join(work, "binkd"), port, sessions,
                  [node_address(CALLER_NODE + i) for i in range(sessions + extra)])
    write_flows(os.path.join(binkd.root, "outb"), CALLER_NODE, sessions, data, "f")
    pid = binkd.start()
    try:
        callers = Callers(build, os.path.join(work, "callers"), data, port, 0, sessions)
        figures, entries, results, _, sampler = answer_phase("binkd answering", pid, True,
                                                             lambda: tree_pss_kb(pid), callers)
        figures.sessions = sessions
        figures.failures = check_answered(entries, results, digests, os.path.join(binkd.root, "inb"), "binkd")
        figures.notes.append(f"peak {sampler.peak_threads} threads, {sampler.peak_fds} descriptors in binkd "
                             f"itself (sessions run in children)")
        if extra:
            busy, asked, notes = busy_round(build, work, data, port, sessions, extra)
            figures.notes.append(f"busy answer to {busy} of {asked} callers beyond maxservers {sessions}")
            figures.failures += notes
    finally:
        binkd.stop()
    return figures


def ours_calling(build, top, data, digests, sessions, max_out):
    work = os.path.join(top, "ours-out")
    port, *peer_ports = free_ports(sessions + 1)
    nodes = [(node_address(PEER_NODE + i), f"127.0.0.1:{peer_ports[i]}") for i in range(sessions)]
    station = Station(build, os.path.join(work, "station"), port, 0, max_out, nodes)
    peers = []
    for i, peer_port in enumerate(peer_ports):
        recv = os.path.join(work, f"peer{i:04d}")
        os.makedirs(recv)
        argv = xfer(build, ["--listen", f"127.0.0.1:{peer_port}"], node_address(PEER_NODE + i),
                    [os.path.join(data, f"c{i:04d}.bin")], recv, recv + ".log")
        # A peer waits for its call: the polls of later rounds come a minute or more after the first.
        argv[argv.index("--timeout") + 1] = str(CALL_LIMIT)
        with open(recv + ".err", "w") as err:
            peers.append((i, recv, recv + ".log",
                          subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=err, text=True)))
    figures = Figures("ours calling", sessions)
    try:
        if not wait_until(lambda: all(listening(p) for p in peer_ports), 60):
            figures.failures.append("the peers did not all listen")
            return figures
        pid = station.start()
        # Idle with an empty outbound (the polls thread's first round finds nothing); the crash
        # mail is taken up by its next round, 30 to 90 s later.
        idle = idle_state(pid, calm=4.0)
        figures.idle_kb = status_kb(pid, "VmRSS")
        reset_peak_rss(pid)
        cpu_before = cpu_seconds(pid)
        sampler = Sampler(pid, ports=peer_ports)
        sampler.start()
        write_flows(station.path("Outbound"), PEER_NODE, sessions, data, "c")
        results = collect([proc for _, _, _, proc in peers], "not called in time")
        outbound = station.path("Outbound")
        flows_gone = wait_until(lambda: not any(os.path.exists(flow_name(outbound, PEER_NODE + i, "c"))
                                                for i in range(sessions)), 60, 0.2)
        ended = time.monotonic()
        sampler.stop()
        # From the first call on: the wait for the round that takes the mail up is not the daemon's work.
        figures.seconds = ended - (sampler.first_conn or ended)
        figures.cpu = cpu_seconds(pid) - cpu_before
        figures.peak_kb = max(sampler.peak_kb, status_kb(pid, "VmHWM"))
        inbound = station.path("SecureInbound")
        arrived = {n: digest(os.path.join(inbound, n)) for n in os.listdir(inbound)}
        for (i, recv, log, _), (rc, out) in zip(peers, results):
            got = os.path.join(recv, f"d{i:04d}.bin")
            why = None
            if rc != 0:
                why = f"exit {rc}: {last_words(out, recv + '.err')}"
            elif not os.path.exists(got) or digest(got) != digests[f"d{i:04d}.bin"]:
                why = f"d{i:04d}.bin did not arrive whole"
            elif arrived.get(f"c{i:04d}.bin") != digests[f"c{i:04d}.bin"]:
                why = f"c{i:04d}.bin did not arrive whole at the daemon"
            if why:
                figures.failures.append(f"peer {i}: {why} (log {log})")
        done = station.log("polls.log").count("-Poll/OK")
        # What a drain that hands each slot on as soon as it is free comes near: the sessions' own
        # time shared among the slots.
        sessions_s = sampler.connected_seconds()
        figures.notes.append(f"drained in {figures.seconds:.1f} s; the sessions took {sessions_s:.1f} s "
                             f"together ({sampler.hung_up_seconds():.1f} s of it after the peer had hung "
                             f"up), {sessions_s / max_out:.1f} s over {max_out} slots "
                             f"(drain / that: {figures.seconds / max(sessions_s / max_out, 0.001):.2f}x)")
        figures.notes.append(f"{done} polls ended OK; at most {sampler.peak_conns} connections at once "
                             f"(maximum outgoing {max_out}); peak {sampler.peak_threads} threads, "
                             f"{sampler.peak_fds} descriptors")
        if done < sessions:
            figures.failures.append(f"only {done} of {sessions} polls ended OK")
        if not flows_gone:
            figures.failures.append("flow lists left in the outbound")
        if sampler.peak_conns > max_out:
            figures.failures.append(f"{sampler.peak_conns} connections at once, above the maximum of {max_out}")
        fds, tasks, what = back_to_idle(pid, idle)
        figures.notes.append(f"idle {idle[0]} descriptors, {idle[1]} threads; after the polls "
                             f"{fds:+d} descriptors, {tasks:+d} threads")
        if fds > 0 or tasks > 0:
            figures.failures.append(f"left after the polls: {fds} descriptors ({what}), {tasks} threads")
        if figures.per_session_kb() >= 1024:
            figures.failures.append(f"memory {figures.per_session_kb():.0f} KB per session, goal under 1024 KB")
    finally:
        for _, _, _, proc in peers:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        if station.proc:
            figures.failures += station.stop()
    return figures


def report(rows, ratio_pair):
    def ratio(a, b):
        return f"{a / b:.2f}x" if b else "-"

    print()
    print(f"{'':<18} {'sessions':>8} {'failures':>8} {'time s':>8} {'peak MB':>9} {'KB/session':>10} "
          f"{'CPU ms/session':>14}")
    print(f"{'':<18} {'':>8} {'':>8} {'':>8} {'over idle':>9}")
    for f in rows:
        print(f"{f.label:<18} {f.sessions:>8} {len(f.failures):>8} {f.seconds:>8.2f} "
              f"{max(0, f.peak_kb - f.idle_kb) / 1024:>9.1f} {f.per_session_kb():>10.0f} {f.cpu_ms():>14.1f}")
        if ratio_pair and f is ratio_pair[1]:
            ours, theirs = ratio_pair
            print(f"{'  ours / binkd':<18} {'':>8} {'':>8} {ratio(ours.seconds, theirs.seconds):>8} "
                  f"{ratio(ours.peak_kb - ours.idle_kb, theirs.peak_kb - theirs.idle_kb):>9} "
                  f"{ratio(ours.per_session_kb(), theirs.per_session_kb()):>10} "
                  f"{ratio(ours.cpu_ms(), theirs.cpu_ms()):>14}")
    print()
    for f in rows:
        for note in f.notes:
            print(f"{f.label}: {note}")
        for failure in f.failures[:20]:
            print(f"{f.label}: FAILED {failure}")
        if len(f.failures) > 20:
            print(f"{f.label}: ... {len(f.failures) - 20} more failures")


def main():
    build = sys.argv[1]
    args = sys.argv[2:]
    sessions = int(option(args, "--sessions", 200))
    extra = int(option(args, "--extra", 5))
    max_out = int(option(args, "--max-out", max(1, sessions // 2)))
    mib = int(option(args, "--mib", 1))
    only = option(args, "--only", None)
    global NOFILE, HARD_NOFILE
    NOFILE = int(option(args, "--nofile", 0)) or None
    HARD_NOFILE = int(option(args, "--hard-nofile", 0)) or None
    flat = int(option(args, "--flat", 0))
    rounds = int(option(args, "--rounds", 3))
    binkd = binkd_program()
    top = tempfile.mkdtemp(prefix="kelvo-bench-daemon-")
    rows = []
    pair = None
    try:
        print(f"{sessions} sessions of {mib} MiB each way on {os.cpu_count()} cores, load {load()}", flush=True)
        data, digests = make_data(top, sessions + extra, mib)
        if flat:
            rows = flat_rounds(build, top, data, digests, flat, sessions, rounds, extra)
            only = "flat"
        if "--window" in args:
            rows = window_runs(build, top, data, digests, sessions, extra)
            only = "window"
        if only in (None, "in"):
            ours = ours_answering(build, top, data, digests, sessions, extra)
            rows.append(ours)
            print(f"ours answering done, load {load()}", flush=True)
            if binkd:
                theirs = binkd_answering(binkd, build, top, data, digests, sessions, extra)
                rows.append(theirs)
                pair = (ours, theirs)
                print(f"binkd answering done, load {load()}", flush=True)
            else:
                print("binkd is not installed (Debian package binkd): no comparison")
        if only in (None, "out"):
            rows.append(ours_calling(build, top, data, digests, sessions, max_out))
            print(f"ours calling done, load {load()}", flush=True)
        if only not in ("window", "flat"):
            report(rows, pair)
    finally:
        failed = not rows or any(f.failures for f in rows)
        # The logs of a failed run are kept; the data is not.
        shutil.rmtree(top if not failed else os.path.join(top, "data"), ignore_errors=True)
    if failed:
        print(f"logs kept in {top}")
    # What binkd lost is reported beside ours; only our own failures fail the benchmark.
    sys.exit(1 if not rows or any(f.failures for f in rows if not f.label.startswith("binkd")) else 0)


if __name__ == "__main__":
    main()
