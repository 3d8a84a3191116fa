"""One timed run of a command: its wall time around the process, and its peak
memory and CPU times from /usr/bin/time -v (or wait4 where that is missing)."""

import os
import subprocess
import time
from dataclasses import dataclass

from .checks import read_bytes
from .settings import C_ENV, LOGS, TIME


@dataclass
class Sample:
    seconds: float
    rss_kib: int
    user: float
    sys: float
    status: int
    err: str = ""  # the end of what the tool wrote to its error output


def parse_time_report(path):
    rss = user = sys_t = 0
    status = 0
    with open(path, encoding="latin-1") as f:  # the command line it quotes may hold any byte
        for line in f:
            line = line.strip()
            if line.startswith("Maximum resident set size (kbytes):"):
                rss = int(line.rsplit(":", 1)[1])
            elif line.startswith("User time (seconds):"):
                user = float(line.rsplit(":", 1)[1])
            elif line.startswith("System time (seconds):"):
                sys_t = float(line.rsplit(":", 1)[1])
            elif line.startswith("Exit status:"):
                status = int(line.rsplit(":", 1)[1])
            elif line.startswith("Command terminated by signal"):
                status = 128 + int(line.rsplit(" ", 1)[1])
    return rss, user, sys_t, status


def report_path():
    os.makedirs(LOGS, exist_ok=True)
    return os.path.join(LOGS, "time.txt")


def measured(argv, cwd, stdin=None, stdout=None, env=None):
    """Runs argv once and returns its Sample (wall time around the process)."""
    stdin_f = open(stdin, "rb") if stdin else subprocess.DEVNULL
    stdout_f = open(stdout, "wb") if stdout else subprocess.DEVNULL
    try:
        if os.access(TIME, os.X_OK):
            rep = report_path()
            t0 = time.perf_counter()
            p = subprocess.run(
                [TIME, "-v", "-o", rep] + argv,
                cwd=cwd, stdin=stdin_f, stdout=stdout_f, stderr=subprocess.PIPE,
                env=env or C_ENV,
            )
            dt = time.perf_counter() - t0
            rss, user, sys_t, status = parse_time_report(rep)
            if p.returncode != 0 and status == 0:
                status = p.returncode
            err = p.stderr.decode("latin-1", "replace")[-300:]
        else:
            t0 = time.perf_counter()
            p = subprocess.Popen(
                argv, cwd=cwd, stdin=stdin_f, stdout=stdout_f, stderr=subprocess.PIPE,
                env=env or C_ENV,
            )
            err = p.stderr.read().decode("latin-1", "replace")[-300:]
            _, st, ru = os.wait4(p.pid, 0)
            p.returncode = os.waitstatus_to_exitcode(st)
            dt = time.perf_counter() - t0
            rss, user, sys_t, status = ru.ru_maxrss, ru.ru_utime, ru.ru_stime, p.returncode
    finally:
        for f in (stdin_f, stdout_f):
            if hasattr(f, "close"):
                f.close()
    return Sample(dt, rss, user, sys_t, status, err.strip())


def measured_capture(argv, cwd):
    """As measured, with standard output captured; returns (Sample, bytes)."""
    out = os.path.join(LOGS, "stdout.bin")
    os.makedirs(LOGS, exist_ok=True)
    s = measured(argv, cwd, stdout=out)
    return s, read_bytes(out)
