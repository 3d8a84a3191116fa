"""zorvane driven in an 80x25 pseudo-terminal: the dialogue typed in, the
terminal's queries answered, the pass timed from the Space to the exit, the
bytes written to the terminal counted and the totals it shows read back."""

import errno
import fcntl
import os
import pty
import re
import select
import signal
import struct
import termios
import time
from dataclasses import dataclass

from . import settings
from .settings import C_ENV, TIME
from .timing import Sample, parse_time_report, report_path


ESCAPES = re.compile(rb"\x1b(\[[0-?]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()][0-9A-Za-z]|[ -~])")
QUERIES = re.compile(rb"\x1b\[(6n|0?c|>0?c)")


def screen_words(raw):
    """The printed characters of raw terminal output, without escapes or blanks."""
    text = ESCAPES.sub(b"", raw)
    return bytes(b for b in text if 0x20 < b < 0x7F or b >= 0x80).decode("latin-1")


def squeeze(s):
    return "".join(c for c in s if not c.isspace())


@dataclass
class PtyRun:
    sample: Sample
    tty_bytes: int  # everything the program wrote to the terminal
    tty_after_space: int  # ... from the Space on
    totals: tuple  # (files read, files modified, replacements) or None
    tail: str  # the last printed characters, for a failure report


def run_zorvane(cwd, search, replace, source, target, timeout, wrap=None):
    """Types the dialogue into zorvane on an 80x25 pseudo-terminal and waits for
    its end. The time runs from the Space that starts the pass to the exit.
    wrap: a command to run zorvane under (strace) in place of the timer."""
    rep = report_path()
    use_time = os.access(TIME, os.X_OK) and not wrap
    argv = (wrap or ([TIME, "-v", "-o", rep] if use_time else [])) + [settings.ZORVANE]
    env = dict(C_ENV, TERM="xterm-256color", COLUMNS="80", LINES="25")
    pid, fd = pty.fork()
    if pid == 0:  # child: the slave is its terminal
        try:
            fcntl.ioctl(1, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.chdir(cwd)
            os.execve(argv[0], argv, env)
        finally:
            os._exit(127)
    stages = [
        ("Characters of search:", search),
        ("Characters of replace:", replace),
        ("Sourse file or mask:", source),
        ("Target file or mask:", target),
        ("Press Space for replace", None),
    ]
    stage = 0
    dialogue = bytearray()  # output while the dialogue runs
    head = bytearray()  # the first output, where the terminal queries come
    qpos = 0
    tail = bytearray()
    total = after = 0
    t_space = None
    start = time.monotonic()
    stage_since = start
    failure = None
    while True:
        now = time.monotonic()
        if t_space is None and now - stage_since > 20:
            failure = f"no prompt {stages[stage][0]!r} within 20 s"
            break
        if now - start > timeout:
            failure = f"still running after {timeout} s"
            break
        ready, _, _ = select.select([fd], [], [], 0.25)
        if not ready:
            continue
        try:
            data = os.read(fd, 1 << 16)
        except OSError as e:
            if e.errno == errno.EIO:  # the slave side is closed: the program ended
                break
            raise
        if not data:
            break
        total += len(data)
        if t_space is not None:
            after += len(data)
        tail += data
        if len(tail) > (1 << 17):
            del tail[: len(tail) - (1 << 16)]
        if len(head) < (1 << 16):
            head += data
            # Answer as a terminal does: the cursor position, then the attributes.
            last = qpos
            for m in QUERIES.finditer(head, qpos):
                q = m.group(1)
                os.write(fd, b"\x1b[1;1R" if q == b"6n" else
                         b"\x1b[?62;22c" if not q.startswith(b">") else b"\x1b[>0;276;0c")
                last = m.end()
            qpos = max(last, len(head) - 8)
        if t_space is None:
            dialogue += data
            words = screen_words(dialogue)
            want = squeeze(stages[stage][0])
            if want in words:
                answer = stages[stage][1]
                if answer is None:
                    t_space = time.perf_counter()
                    os.write(fd, b" ")
                else:
                    os.write(fd, answer.encode("latin-1") + b"\r")
                del dialogue[:]
                stage += 1
                stage_since = time.monotonic()
    if failure:
        try:
            os.killpg(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    if use_time:
        _, st = os.waitpid(pid, 0)
        t_end = time.perf_counter()
        ru = None
    else:
        _, st, ru = os.wait4(pid, 0)
        t_end = time.perf_counter()
    os.close(fd)
    code = os.waitstatus_to_exitcode(st)
    if use_time and not failure:
        rss, user, sys_t, status = parse_time_report(rep)
    elif ru:
        rss, user, sys_t, status = ru.ru_maxrss, ru.ru_utime, ru.ru_stime, code
    else:
        rss, user, sys_t, status = 0, 0.0, 0.0, code
    if failure:
        status = status or -1
    words = screen_words(bytes(tail))
    m = re.findall(r"Filesisreadied:(\d+)Filesismodified:(\d+)Countofreplace:(\d+)", words)
    totals = tuple(int(x) for x in m[-1]) if m else None
    seconds = (t_end - t_space) if t_space else float("nan")
    sample = Sample(seconds, rss, user, sys_t, status)
    return PtyRun(sample, total, after, totals, failure or words[-300:])
