#!/usr/bin/env python3
"""The Niagara benchmark: BinkP over the link layer between two kelvo-xfer on socket pairs, with
kelvo-relay between them held to a modem's 11,520 bytes a second. Each side sends 2 MB of random
data at once.

    niagara.py BUILD_DIR [--quick]

It prints the throughput of each direction as a share of the line rate and of the layer's bound,
the line rate less what the framing of the data into blocks of 255 bytes and the escaping of its
0x18 bytes cost. The layer alone (no BinkP) is bench/NiagaraLayerBench.cpp.
--quick sends 256 KB each way, for a check that the driver works.
"""
import os
import shutil
import socket
import subprocess
import sys
import select
import tempfile
import threading
import time

LINE_RATE = 11520
BLOCK = 255
# Sync, length, ack, sequence and CRC around every block.
FRAMING = 5 + 3 + 4
SESSION_LIMIT = 900


def bound_share(data):
    blocks = (len(data) + BLOCK - 1) // BLOCK
    wire = len(data) + data.count(0x18) + blocks * FRAMING
    return len(data) / wire


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def bridge(x, y):
    """Passes bytes both ways between two sockets until one hangs up."""
    while True:
        ready, _, _ = select.select([x, y], [], [])
        for src in ready:
            data = src.recv(65536)
            if not data:
                return
            (y if src is x else x).sendall(data)


def main():
    build = sys.argv[1]
    quick = "--quick" in sys.argv[2:]
    size = (256 << 10) if quick else (2 << 20)
    xfer = os.path.join(build, "tools", "xfer", "kelvo-xfer")
    relay_program = os.path.join(build, "tools", "relay", "kelvo-relay")
    top = tempfile.mkdtemp(prefix="kelvo-bench-niagara-")
    procs = []
    try:
        up, down = os.urandom(size), os.urandom(size)
        for side, data in (("a", up), ("b", down)):
            os.makedirs(os.path.join(top, side, "out"))
            os.makedirs(os.path.join(top, side, "in"))
            with open(os.path.join(top, side, "out", f"from-{side}.bin"), "wb") as f:
                f.write(data)
        ours, relays = socket.socketpair()
        theirs, bridged = socket.socketpair()
        port = free_port()
        relay = subprocess.Popen([relay_program, "--rate", str(LINE_RATE), "stdio", f"tcp-listen:127.0.0.1:{port}"],
                                 stdin=relays, stdout=relays, stderr=subprocess.DEVNULL)
        procs.append(relay)
        relays.close()
        deadline = time.monotonic() + 10
        while True:
            try:
                far = socket.create_connection(("127.0.0.1", port))
                break
            except OSError:
                if time.monotonic() > deadline:
                    sys.exit("kelvo-relay does not listen")
                time.sleep(0.02)
        threading.Thread(target=bridge, args=(far, bridged), daemon=True).start()

        def side(name, caller, transport, **kwargs):
            return subprocess.Popen(
                [xfer, "binkp"] + transport + ["--niagara", "--caller" if caller else "--answerer",
                 "--addr", "2:5020/1" if caller else "2:5020/2", "--remote", "2:5020/2" if caller else "2:5020/1",
                 "--password", "secret", "--send", os.path.join(top, name, "out"),
                 "--recv", os.path.join(top, name, "in"), "--log", os.path.join(top, name + ".log"),
                 "--timeout", "60"], stderr=subprocess.DEVNULL, **kwargs)

        start = time.monotonic()
        a = side("a", True, ["--stdio"], stdin=ours, stdout=ours)
        b = side("b", False, ["--stdio"], stdin=theirs, stdout=theirs)
        procs += [a, b]
        ours.close()
        theirs.close()
        a.wait(timeout=SESSION_LIMIT)
        b.wait(timeout=SESSION_LIMIT)
        seconds = time.monotonic() - start
        if a.returncode != 0 or b.returncode != 0:
            for name in ("a", "b"):
                with open(os.path.join(top, name + ".log"), errors="replace") as f:
                    print(f"--- {name}.log\n" + "".join(f.readlines()[-15:]))
            sys.exit(f"a session failed ({a.returncode}, {b.returncode})")
        for name, want in (("b", up), ("a", down)):
            path = os.path.join(top, name, "in", f"from-{'a' if name == 'b' else 'b'}.bin")
            with open(path, "rb") as f:
                if f.read() != want:
                    sys.exit(f"{path} arrived changed")
        rate = size / seconds
        share = (bound_share(up) + bound_share(down)) / 2
        print(f"2 x {size} bytes in {seconds:.1f} s: {rate:.0f} bytes/s each way, "
              f"{rate / LINE_RATE:.3f} of the line rate, {rate / (LINE_RATE * share):.3f} of the layer's bound "
              f"({share:.4f} of the line; goal at least 0.99 of the bound)")
    finally:
        for p in procs:
            if p.poll() is None:
                p.terminate()
                p.wait()
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()
