# SPDX-License-Identifier: Apache-2.0
"""The printer application's case of the benchmark (bench/printer_app.sh).

    printer_app.py BIN WORK RUNS

WORK holds job.spl (the spool file) and rebuilt.prn (what the CUPS filter
prints for it). A zedron-printer-app server runs with one printer whose
device is a socket listener here; each run submits job.spl with the
program's own submit and is timed from the submit's start until the last
byte of the job has reached the listener. The time is divided into the
upload (until submit returns), the reading (until the device's first byte:
the job is read whole before anything is sent) and the sending (first to
last byte). The plain work is the spool file sent over one loopback
connection plus the rebuilt bytes sent by a plain writer in 512 KiB writes,
each into the same kind of listener. Prints a Markdown table of medians and
exits 1 when the ratio misses its target or a job's bytes are wrong.
"""
import hashlib
import os
import socket
import statistics
import subprocess
import sys
import threading
import time

TARGET = 1.25
BLOCK = 512 * 1024


class Listener:
    """Accepts connections on a loopback port and reads them in 512 KiB
    blocks, noting the time of the first byte and of the EXPECT-th."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.port = self.sock.getsockname()[1]
        self.arm(0)
        threading.Thread(target=self.serve, daemon=True).start()

    def arm(self, expect):
        self.expect = expect
        self.count = 0
        self.first = None
        self.last = None
        self.digest = hashlib.sha256()
        self.done = threading.Event()

    def serve(self):
        buffer = bytearray(BLOCK)
        view = memoryview(buffer)
        while True:
            connection, _ = self.sock.accept()
            with connection:
                while True:
                    got = connection.recv_into(buffer)
                    if got == 0:
                        break
                    now = time.monotonic()
                    if self.first is None:
                        self.first = now
                    self.count += got
                    self.digest.update(view[:got])
                    if self.expect and self.count >= self.expect and self.last is None:
                        self.last = now
                        self.done.set()


def send_plain(path, port):
    """Sends the file PATH over one connection in 512 KiB writes."""
    with socket.create_connection(("127.0.0.1", port)) as connection, open(path, "rb") as source:
        while True:
            block = source.read(BLOCK)
            if not block:
                break
            connection.sendall(block)


def main():
    bin_dir, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    spool = os.path.join(work, "job.spl")
    rebuilt = os.path.join(work, "rebuilt.prn")
    rebuilt_size = os.path.getsize(rebuilt)
    with open(rebuilt, "rb") as source:
        rebuilt_digest = hashlib.sha256(source.read()).hexdigest()

    name = "zpa-bench-%d" % os.getpid()
    link = os.path.join(work, name)
    os.symlink(os.path.join(bin_dir, "zedron-printer-app"), link)
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    env = {"HOME": work, "TMPDIR": work, "LANG": "C", "PATH": "/usr/bin:/bin"}
    server = subprocess.Popen(
        [link, "server", "-o", "server-port=%d" % port, "-o", "spool-directory=%s/spool" % work,
         "-o", "state-file=%s/state" % work, "-o", "log-file=%s/server.log" % work,
         "-o", "log-level=warn"],
        env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    status = 0
    try:
        for _ in range(200):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        device = Listener()
        subprocess.run([link, "add", "-d", "bench", "-m", "zedron", "-v",
                        "socket://127.0.0.1:%d" % device.port], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        plain = Listener()

        rows = {"app": [], "upload": [], "reading": [], "sending": [], "plain": [],
                "plain upload": [], "plain send": []}
        for run in range(runs + 1):  # the first run warms the page cache
            device.arm(rebuilt_size)
            start = time.monotonic()
            subprocess.run([link, "submit", "-d", "bench", spool], env=env, check=True,
                           stdout=subprocess.DEVNULL)
            submitted = time.monotonic()
            if not device.done.wait(300):
                print("printer_app: the job did not arrive whole", file=sys.stderr)
                return 1
            # The connection ends with the job: wait for it, so that the
            # digest covers every byte.
            for _ in range(200):
                if device.count == rebuilt_size:
                    break
                time.sleep(0.01)
            if device.count != rebuilt_size or device.digest.hexdigest() != rebuilt_digest:
                print("printer_app: the device got %d bytes, not the filter's %d" %
                      (device.count, rebuilt_size), file=sys.stderr)
                status = 1
            app = (start, submitted, device.first, device.last)

            plain.arm(os.path.getsize(spool))
            plain_start = time.monotonic()
            send_plain(spool, plain.port)
            plain.done.wait(300)
            uploaded = plain.last
            plain.arm(rebuilt_size)
            send_start = time.monotonic()
            send_plain(rebuilt, plain.port)
            plain.done.wait(300)
            if run == 0:
                continue
            rows["app"].append(app[3] - app[0])
            rows["upload"].append(app[1] - app[0])
            rows["reading"].append(app[2] - app[1])
            rows["sending"].append(app[3] - app[2])
            rows["plain upload"].append(uploaded - plain_start)
            rows["plain send"].append(plain.last - send_start)
            rows["plain"].append(rows["plain upload"][-1] + rows["plain send"][-1])

        with open("/proc/%d/status" % server.pid) as info:
            peak = [line.split()[1] for line in info if line.startswith("VmHWM")][0]
        median = {key: statistics.median(values) for key, values in rows.items()}
        ratio = median["app"] / median["plain"]
        print("| Job | app s | upload s | reading s | sending s | plain s (upload + send) "
              "| ratio | target | server peak |")
        print("|---|---|---|---|---|---|---|---|---|")
        print("| %.0f MiB spool file, %.0f MiB sent | %.3f | %.3f | %.3f | %.3f | %.3f (%.3f + %.3f) "
              "| %.2f | %.2f | %d MiB |" %
              (os.path.getsize(spool) / 2**20, rebuilt_size / 2**20, median["app"],
               median["upload"], median["reading"], median["sending"], median["plain"],
               median["plain upload"], median["plain send"], ratio, TARGET, int(peak) // 1024))
        if ratio > TARGET:
            print("printer_app: %.2f x the plain work, over the target %.2f" % (ratio, TARGET),
                  file=sys.stderr)
            status = 1
    finally:
        server.terminate()
        server.wait(90)
    return status


if __name__ == "__main__":
    sys.exit(main())
