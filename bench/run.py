#!/usr/bin/env python3
"""Benchmarks zorvane and kelmith against the usual Linux tools.

    make bench                 # the full run: 256 MiB of text, 5 rounds
    make bench BENCH_MB=32     # a quick run on smaller data
    python3 bench/run.py --help

Generates reproducible data under bench/data/ with bench_gen (seeded), then
times every tool of each workload in interleaved rounds (each round runs every
tool once, in an order that rotates from round to round), checks that every
output agrees byte for byte with what the workload must produce, and records
peak memory with /usr/bin/time -v. zorvane is driven in a pseudo-terminal of
80x25: the harness types the four answers and the Space, counts the bytes the
program writes to the terminal and times the pass from the Space to the exit.

Prints the table (workload, tool, median, spread, MB/s, peak RSS, ratio to
ours) and the figures to reach, and writes them to bench/results/.
Plain Python standard library only.
"""

import argparse
import errno
import fcntl
import gzip
import hashlib
import os
import platform
import pty
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import termios
import time
import zlib
from dataclasses import dataclass, field

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "default")
ZORVANE = os.path.join(BUILD, "replacer", "zorvane")
KELMITH = os.path.join(BUILD, "linemover", "kelmith")
GEN = os.path.join(BUILD, "bench", "bench_gen")
COPY = os.path.join(BUILD, "bench", "bench_copy")
LOOP = os.path.join(BUILD, "bench", "bench_loop")
DATA = os.path.join(ROOT, "bench", "data")
WORK = os.path.join(DATA, "work")
LOGS = os.path.join(DATA, "logs")
KEEP = os.path.join(DATA, "keep")
RESULTS = os.path.join(ROOT, "bench", "results")
TIME = "/usr/bin/time"

# The needles planted in the text (NEEDLE, mean gap in bytes) and the text
# each is replaced by. The needle characters other than those of the 12-byte
# word do not occur in the generated text otherwise.
SPARSE2 = ("#@", 10240, "[]")
WORD12 = ("quartz-flint", 10240, "basalt-slate")
DENSE2 = ("~^", 15, "%")
NEEDLES = {"sparse 2-byte": SPARSE2, "12-byte": WORD12, "dense 2-byte": DENSE2}
# The needle shapes kelmith is timed on: label, needle, the file searched, and
# whether delete mode is timed too. "main" is the big generated text, "lead"
# the same lines, most of them after a prefix; "corpus" is real text of this
# machine (its C headers, manual pages and package documentation), "log" a
# generated service log; "one", "qaz", "qjaz" and "qazqbz" are texts made to defeat a
# searcher's filter. The letters-only needles of "main" are taken from the
# text of the default seed, those of "corpus" from the headers and manuals
# of a Debian system; where they are absent, the run still times the same
# search.
LEAD_PREFIX = "note: "
LOG_STAMP = "the time stamp of the log's middle line, to the tens of seconds"
LINE_NEEDLES = [
    ("sparse 2-byte", SPARSE2[0], "main", True),        # bytes rare in the text, 1 line in 97
    ("12-byte", WORD12[0], "main", True),               # a planted word with a rare '-'
    ("dense 2-byte", DENSE2[0], "main", True),          # 7 times in every line
    ("rare 12-byte", "Myfliuycku A", "main", True),     # 13 lines; a rare last byte
    ("rare 12-byte lower case", "ecocow awuxo", "main", True),  # 28 lines, every byte common
    ("common 2-byte", "ka", "main", True),              # two letters, in 15% of the lines
    ("one byte", "!", "main", True),                    # in 23% of the lines
    ("line start", LEAD_PREFIX, "lead", True),          # at the start of 3 lines in 4
    ("40-byte", "yghnuytoub f ofadynalou ~^ 15566 ~^ iimo", "main", True),  # one line
    ("40-byte absent", "no line holds this needle of forty bytes", "main", True),
    ("real text, rare 4-byte word", "EDOM", "corpus", False),
    ("real text, rare 7-byte word", "mkstemp", "corpus", False),
    ("real text, rare 12-byte word", "pthread_once", "corpus", False),
    ("real text, rare 20-byte word", "PTHREAD_MUTEX_ROBUST", "corpus", False),
    ("real text, rare 40-byte text", "Permission is hereby granted, free of ch", "corpus", False),
    ("real text, common first bytes", "        return", "corpus", False),  # C code's indent
    ("real text, absent 25-byte", "no line holds this needle", "corpus", False),
    ("real text, byte FF", "\xff", "corpus", False),  # no such byte: memchr alone
    ("log, 4-byte word", "OOM!", "log", False),         # 15 lines
    ("log, 7-byte word", "timeout", "log", False),      # 1 line in 2,000
    ("log, 18-byte time stamp", LOG_STAMP, "log", False),  # 10 seconds of lines
    ("one byte repeated, 79-byte needle", "z" * 77 + "az", "one", False),
    ("period qaz, needle qbz", "qbz", "qaz", False),
    ("period qjaz, 52-byte needle", "qj" + "a" * 49 + "z", "qjaz", False),
    # Seven qaz and a qbz: every place is a partial match of 21 bytes or less.
    ("period qaz x7 + qbz, 24-byte needle qaz x8", "qaz" * 8, "qazqbz", False),
    ("period qaz x7 + qbz, 78-byte needle qaz x26", "qaz" * 26, "qazqbz", False),
]
# The texts made to defeat a filter: 64 MiB each of lines repeating a period,
# 200 bytes long with their LF unless a length is given.
PERIODS = {"one": "z", "qaz": "qaz", "qjaz": "qjaz", "qazqbz": ("qaz" * 7 + "qbz", 240)}
PERIOD_MB = 64
# Needles planted in the log, at their mean gap in bytes.
LOG_NEEDLES = [("OOM!", 20_000_000), ("timeout", 200_000)]
# Where the real text comes from: every file of these trees that is text,
# gzip-compressed ones unpacked, in the order of their paths.
CORPUS_ROOTS = ["/usr/include", "/usr/share/man", "/usr/share/doc"]
MILLION = 1_000_000
GEN_VERSION = "2"  # bump when bench_gen's output changes

C_ENV = dict(os.environ, LC_ALL="C")
C_ENV.pop("LANGUAGE", None)

# Peers and the Debian packages they come in; installed when missing and root.
PEER_PACKAGES = {"sd": "sd", "rpl": "rpl", "rg": "ripgrep", "strace": "strace", TIME: "time"}


def set_build(build):
    global BUILD, ZORVANE, KELMITH, GEN, COPY, LOOP
    BUILD = build
    ZORVANE = os.path.join(BUILD, "replacer", "zorvane")
    KELMITH = os.path.join(BUILD, "linemover", "kelmith")
    GEN = os.path.join(BUILD, "bench", "bench_gen")
    COPY = os.path.join(BUILD, "bench", "bench_copy")
    LOOP = os.path.join(BUILD, "bench", "bench_loop")


def log(msg):
    print(msg, flush=True)


# --- tools and packages -------------------------------------------------------


def ensure_peers(install):
    missing = [pkg for tool, pkg in PEER_PACKAGES.items() if not shutil.which(tool)]
    if missing and install and os.geteuid() == 0:
        log(f"installing missing peers: {' '.join(missing)}")
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        cmd = ["apt-get", "install", "-y", "-q"] + missing
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        if subprocess.run(cmd, **quiet).returncode != 0:
            subprocess.run(["apt-get", "update", "-q"], **quiet)
            if subprocess.run(cmd, **quiet).returncode != 0:
                log(f"could not install {' '.join(missing)}; going on without them")
    elif missing:
        log(f"not installed (apt-get install {' '.join(missing)}): going on without them")
    found = {tool: shutil.which(tool) for tool in ["sed", "perl", "grep", "sd", "rpl", "rg", "strace"]}
    return {t: p for t, p in found.items() if p}


def tool_version(path):
    for flag in ("--version", "-V"):
        try:
            out = subprocess.run([path, flag], capture_output=True, text=True, timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            continue
        text = (out.stdout or out.stderr).strip()
        for line in text.splitlines():
            if line.strip():
                return line.strip()
    return "?"


def check_programs():
    """Stops with a message when a program is missing or still a placeholder."""
    for prog in (ZORVANE, KELMITH, GEN, COPY, LOOP):
        if not os.access(prog, os.X_OK):
            sys.exit(f"{prog} is not built: run 'make bench' (or build the default preset)")
    for prog in (ZORVANE, KELMITH):
        out = subprocess.run([prog], stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
        if b"not built yet" in out.stdout + out.stderr:
            sys.exit(f"{os.path.basename(prog)} is still the placeholder: nothing to measure yet")


# --- data ---------------------------------------------------------------------


def needle_args(*needles):
    return [f"{n}:{gap}" for n, gap, _ in needles]


def generate(mb, small_files, sparse_gib, seed):
    """Makes the data unless the stamp says it is there with these parameters."""
    os.makedirs(DATA, exist_ok=True)
    stamp_path = os.path.join(DATA, "stamp")
    stamp = f"gen {GEN_VERSION} mb {mb} small {small_files} sparse {sparse_gib} seed {seed}\n"
    paths = data_paths()
    if (
        os.path.exists(stamp_path)
        and open(stamp_path).read() == stamp
        and all(os.path.exists(p) for p in paths.values())
    ):
        log("data: up to date")
        return
    if os.path.exists(stamp_path):
        os.remove(stamp_path)
    t0 = time.perf_counter()
    all3 = needle_args(SPARSE2, WORD12, DENSE2)
    run_gen(["text", paths["main"], str(mb), str(seed)] + all3)
    run_gen(["exact", paths["million"], str(MILLION), str(seed + 1)] + needle_args(DENSE2))
    if os.path.isdir(paths["small"]):
        shutil.rmtree(paths["small"])
    run_gen(["small", paths["small"], str(small_files), str(seed + 2)] + all3)
    run_gen(["sparse", paths["sparse"], str(sparse_gib), str(seed + 3)] + all3)
    make_lead(paths["main"], paths["lead"])
    run_gen(["log", paths["log"], str(mb), str(seed + 4)] + [f"{n}:{g}" for n, g in LOG_NEEDLES])
    for name, period in PERIODS.items():
        period, length = period if isinstance(period, tuple) else (period, 200)
        run_gen(["period", paths[name], str(min(mb, PERIOD_MB)), period, str(length - 1)])
    with open(os.path.join(DATA, "corpus.sha1"), "w") as f:
        f.write(make_corpus(paths["corpus"], mb) + "\n")
    with open(stamp_path, "w") as f:
        f.write(stamp)
    log(f"data: generated in {time.perf_counter() - t0:.1f} s")


def corpus_texts():
    """The text files under CORPUS_ROOTS, unpacked, in the order of their paths."""
    for root in CORPUS_ROOTS:
        for d, dirs, files in os.walk(root):
            dirs.sort()
            for f in sorted(files):
                p = os.path.join(d, f)
                if os.path.islink(p) or not os.path.isfile(p):
                    continue
                try:
                    if f.endswith(".gz"):
                        with gzip.open(p) as g:
                            b = g.read()
                    else:
                        b = read_bytes(p)
                except (OSError, EOFError, gzip.BadGzipFile, zlib.error):
                    continue
                if b"\0" in b[:4096]:  # not text
                    continue
                yield b


def make_corpus(path, mb):
    """mb MiB of this machine's real text, every line ended by LF (CR bytes
    dropped, so that every tool cuts the same lines), the files taken again
    from the first when they run out. Returns the digest, which the report
    shows: runs on machines with other files are runs on other text."""
    want = mb << 20
    h = hashlib.sha1()
    done = 0
    chunk = []
    held = 0
    with open(path, "wb") as out:
        while done < want:
            before = done
            for b in corpus_texts():
                b = b.replace(b"\r", b"")
                if not b.endswith(b"\n"):
                    b += b"\n"
                b = b[: want - done]
                chunk.append(b)
                held += len(b)
                done += len(b)
                if held >= 1 << 24 or done >= want:
                    block = b"".join(chunk)
                    out.write(block)
                    h.update(block)
                    chunk, held = [], 0
                if done >= want:
                    break
            if done == before:
                sys.exit(f"no text found under {', '.join(CORPUS_ROOTS)}")
    log(f"data: corpus {os.path.basename(path)}: {done >> 20} MiB of text from "
        f"{', '.join(CORPUS_ROOTS)}, sha1 {h.hexdigest()}")
    return h.hexdigest()


def run_gen(args):
    out = subprocess.run([GEN] + args, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"bench_gen {' '.join(args[:3])} failed: {out.stderr.strip()}")
    planted = ", ".join(line.replace("\t", " x") for line in out.stdout.split("\n") if line)
    log(f"data: {args[0]} {os.path.basename(args[1])}: planted {planted}")


def make_lead(main, lead):
    """The big text with LEAD_PREFIX in front of every line but each fourth:
    a context found at the start of most lines."""
    lines = read_bytes(main).split(b"\n")
    prefix = LEAD_PREFIX.encode()
    for i in range(len(lines) - 1):
        if i % 4:
            lines[i] = prefix + lines[i]
    with open(lead, "wb") as f:
        f.write(b"\n".join(lines))
    log(f"data: text {os.path.basename(lead)}: {LEAD_PREFIX!r} before 3 lines in 4")


def data_paths():
    return {
        "main": os.path.join(DATA, "main.txt"),
        "lead": os.path.join(DATA, "lead.txt"),
        "million": os.path.join(DATA, "million.txt"),
        "small": os.path.join(DATA, "small"),
        "sparse": os.path.join(DATA, "sparse.bin"),
        "log": os.path.join(DATA, "log.txt"),
        "corpus": os.path.join(DATA, "corpus.txt"),
        **{name: os.path.join(DATA, f"{name}.txt") for name in PERIODS},
    }


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def file_digest(path):
    h = hashlib.sha1()
    with open(path, "rb") as f:
        while chunk := f.read(1 << 20):
            h.update(chunk)
    return h.hexdigest()


def dir_files(path):
    """Names in a directory, by lower-case name (zorvane's names are case-blind)."""
    return {name.lower(): name for name in os.listdir(path)}


def dir_digest(path):
    h = hashlib.sha1()
    names = dir_files(path)
    for low in sorted(names):
        h.update(low.encode() + b"\0")
        with open(os.path.join(path, names[low]), "rb") as f:
            h.update(f.read())
        h.update(b"\0")
    return h.hexdigest()


def find_ci(directory, name):
    """The path of name in directory, whatever its case; None when absent."""
    real = dir_files(directory).get(name.lower())
    return os.path.join(directory, real) if real else None


def moved_and_kept(data, ctx):
    """The lines (LF-separated, each with its terminator) with and without ctx."""
    lines = data.split(b"\n")
    last = lines.pop()
    moved = [line for line in lines if ctx in line]
    kept = [line for line in lines if ctx not in line]
    moved_b = b"\n".join(moved) + (b"\n" if moved else b"")
    kept_b = b"\n".join(kept) + (b"\n" if kept else b"")
    if last:  # a last line without terminator stays without one
        if ctx in last:
            moved_b += last
        else:
            kept_b += last
    return moved_b, kept_b, len(moved) + (1 if last and ctx in last else 0)


def sha1(b):
    return hashlib.sha1(b).hexdigest()


# --- measuring ------------------------------------------------------------------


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


# --- driving zorvane in a pseudo-terminal ----------------------------------------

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
    argv = (wrap or ([TIME, "-v", "-o", rep] if use_time else [])) + [ZORVANE]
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


# --- workloads ------------------------------------------------------------------


@dataclass
class Tool:
    name: str
    run: object  # callable() -> (Sample, problem or None)
    ours: bool = False


@dataclass
class Row:
    workload: str
    tool: str
    input_bytes: int
    ours: bool
    samples: list = field(default_factory=list)
    problems: list = field(default_factory=list)
    note: str = ""

    @property
    def median(self):
        times = [s.seconds for s in self.samples]
        return statistics.median(times) if times else float("nan")

    @property
    def spread(self):
        """Half the range of the times, as a fraction of the median."""
        times = [s.seconds for s in self.samples]
        if len(times) < 2 or not self.median:
            return 0.0
        return (max(times) - min(times)) / 2 / self.median

    @property
    def rss(self):
        return max((s.rss_kib for s in self.samples), default=0)

    def cpu(self, attr):
        vals = [getattr(s, attr) for s in self.samples]
        return statistics.median(vals) if vals else 0.0


@dataclass
class Workload:
    name: str
    input_bytes: int
    tools: list
    rounds: int = 0  # 0: the run's number of rounds


def sed_literal(s):
    return re.sub(r"([\\.*\[\]^$/])", r"\\\1", s)


def sed_replacement(s):
    return re.sub(r"([\\&/])", r"\\\1", s).replace("\n", "\\n")


def sed_script(find, repl):
    return f"s/{sed_literal(find)}/{sed_replacement(repl)}/g"


PERL_SCRIPT = r"s/\Q$ENV{ZK_FIND}\E/$ENV{ZK_REPL}/g"


def perl_env(find, repl):
    return dict(C_ENV, ZK_FIND=find, ZK_REPL=repl)


def fresh_dir(path):
    release_kept()
    if os.path.isdir(path):
        shutil.rmtree(path)
    os.makedirs(path)


# Whether a file replaced during a timed run may free its blocks then. By
# default every copy a tool rewrites keeps a second link under KEEP, removed
# only before the next run: a file system mounted with "discard" (as these
# machines' are) trims freed blocks synchronously inside the unlink or rename
# that frees them, about 0.1 s per 256 MiB here, a cost of the disk that every
# tool replacing the file pays alike and that hides what the tools themselves
# take. --free-blocks times the runs with that cost in.
FREE_BLOCKS = False


def release_kept():
    """Frees the copies the last run left behind (not timed)."""
    if os.path.isdir(KEEP):
        shutil.rmtree(KEEP)


def keep_link(path):
    """A second link to path under KEEP, unless blocks may be freed in the run."""
    if FREE_BLOCKS:
        return
    rel = os.path.relpath(path, WORK)
    where = os.path.join(KEEP, rel)
    os.makedirs(os.path.dirname(where), exist_ok=True)
    os.link(path, where)


def fresh_copy(original, path):
    """A copy of original at path for a tool to rewrite; see FREE_BLOCKS."""
    shutil.copyfile(original, path)
    keep_link(path)


def place_source(original, wdir, src, rewritten):
    """A fresh wdir holding original as src: a copy of its own when the tool
    rewrites it, else a link to the original."""
    fresh_dir(wdir)
    if rewritten:
        fresh_copy(original, src)
    else:
        os.link(original, src)
    settle()


def erase_cost(original):
    """Seconds that erasing a synced copy of original takes on this file system."""
    path = os.path.join(WORK, "erase-probe")
    shutil.copyfile(original, path)
    os.sync()
    t = time.perf_counter()
    os.unlink(path)
    return time.perf_counter() - t


def settle():
    """Writes dirty pages out so that no tool pays for another's writes."""
    os.sync()


def check_digest(path, want, what):
    if path is None or not os.path.exists(path):
        return f"{what}: missing"
    got = file_digest(path)
    return None if got == want else f"{what}: differs from the expected bytes"


def replace_workloads(args, peers, main, data):
    """zorvane on the big file, separate target and in place, for each needle."""
    out = []
    size = len(data)
    for label, (find, _, repl) in NEEDLES.items():
        expected = sha1(data.replace(find.encode(), repl.encode()))
        count = data.count(find.encode())
        for inplace in (False, True):
            wdir = os.path.join(WORK, "replace")
            src = os.path.join(wdir, "main.txt")
            dst = os.path.join(wdir, "out.txt")
            result = src if inplace else dst

            def prepare(wdir=wdir, src=src, inplace=inplace):
                place_source(main, wdir, src, inplace)

            def verify(path, expected=expected, wdir=wdir, inplace=inplace):
                problem = check_digest(path, expected, "output")
                extra = set(dir_files(wdir)) - {"main.txt"} - (set() if inplace else {"out.txt"})
                if not problem and extra:
                    problem = f"left behind: {', '.join(sorted(extra))}"
                if not problem and not inplace and untouched(src, main):
                    problem = untouched(src, main)
                return problem

            def zorvane(find=find, repl=repl, inplace=inplace, count=count, wdir=wdir, result=result, prepare=prepare, verify=verify):
                prepare()
                r = run_zorvane(wdir, find, repl, "MAIN.TXT", "MAIN.TXT" if inplace else "OUT.TXT", args.timeout)
                if r.sample.status != 0:
                    return r.sample, f"exit {r.sample.status}: {r.tail}"
                problem = verify(find_ci(wdir, os.path.basename(result)))
                if not problem and r.totals and r.totals[2] != count:
                    problem = f"reported {r.totals[2]} replacements, expected {count}"
                return r.sample, problem

            def command(argv, stdin=None, stdout=None, env=None, prepare=prepare, verify=verify, result=result, wdir=wdir):
                def run():
                    prepare()
                    s = measured(argv, wdir, stdin=stdin, stdout=stdout, env=env)
                    if s.status != 0:
                        return s, f"exit {s.status}: {s.err}"
                    return s, verify(result)
                return run

            script = sed_script(find, repl)
            tools = [Tool("zorvane", zorvane, ours=True)]
            if inplace:
                tools.append(Tool("sed -i", command(["sed", "-i", script, "main.txt"])))
                tools.append(Tool("perl -pi", command(["perl", "-pi", "-e", PERL_SCRIPT, "main.txt"], env=perl_env(find, repl))))
                if "sd" in peers:
                    tools.append(Tool("sd -s", command(["sd", "-s", "--", find, repl, "main.txt"])))
                if "rpl" in peers:
                    tools.append(Tool("rpl -F", command(["rpl", "-q", "-F", "--", find, repl, "main.txt"])))
                copy = Tool("copy 64000", lambda prepare=prepare, wdir=wdir, src=src: copy_run(prepare, wdir, ["-i", "main.txt"], src))
            else:
                tools.append(Tool("sed", command(["sed", script, "main.txt"], stdout=dst)))
                tools.append(Tool("perl -pe", command(["perl", "-pe", PERL_SCRIPT, "main.txt"], stdout=dst, env=perl_env(find, repl))))
                if "sd" in peers:
                    tools.append(Tool("sd -s", command(["sd", "-s", "--", find, repl], stdin=src, stdout=dst)))
                if "rpl" in peers:
                    tools.append(Tool("rpl -F", command(["rpl", "-q", "-F", "--", find, repl], stdin=src, stdout=dst)))
                copy = Tool("copy 64000", lambda prepare=prepare, wdir=wdir, dst=dst: copy_run(prepare, wdir, ["main.txt", "out.txt"], dst))
            tools.append(copy)
            mode = "in place" if inplace else "separate target"
            out.append(Workload(f"replace {label}, {mode}", size, tools))
    return out


def period_workloads(args, peers, paths):
    """zorvane on the texts made to defeat a searcher's filter, to a separate
    target, against sd -s and sed."""
    out = []
    for label, ctx, source, _ in LINE_NEEDLES:
        name = f"replace {label}, separate target"
        if source not in PERIODS or (args.only and not re.search(args.only, name)):
            continue
        original = paths[source]
        find = needle_bytes(ctx)
        repl = b"x"
        data = read_bytes(original)
        expected = sha1(data.replace(find, repl))
        count = data.count(find)
        wdir = os.path.join(WORK, "period")
        src = os.path.join(wdir, "main.txt")
        dst = os.path.join(wdir, "out.txt")

        def prepare(original=original, wdir=wdir, src=src):
            place_source(original, wdir, src, False)

        def zorvane(find=find, count=count, expected=expected, wdir=wdir, prepare=prepare):
            prepare()
            r = run_zorvane(wdir, find.decode("latin-1"), "x", "MAIN.TXT", "OUT.TXT", args.timeout)
            if r.sample.status != 0:
                return r.sample, f"exit {r.sample.status}: {r.tail}"
            problem = check_digest(find_ci(wdir, "out.txt"), expected, "output")
            if not problem and r.totals and r.totals[2] != count:
                problem = f"reported {r.totals[2]} replacements, expected {count}"
            return r.sample, problem

        def command(argv, stdin=None, stdout=dst, expected=expected, wdir=wdir, prepare=prepare):
            def run():
                prepare()
                s = measured(argv, wdir, stdin=stdin, stdout=stdout)
                if s.status != 0:
                    return s, f"exit {s.status}: {s.err}"
                return s, check_digest(dst, expected, "output")
            return run

        tools = [Tool("zorvane", zorvane, ours=True)]
        if "sd" in peers:
            tools.append(Tool("sd -s", command([b"sd", b"-s", b"--", find, repl], stdin=src)))
        tools.append(Tool("sed", command(["sed", sed_script(find.decode("latin-1"), "x"), "main.txt"])))
        out.append(Workload(name, len(data), tools))
    return out


_digests = {}


def untouched(path, original):
    """None when path is still the original file, unchanged; else what changed."""
    try:
        a, b = os.stat(path), os.stat(original)
    except FileNotFoundError:
        return "source removed"
    if (a.st_ino, a.st_size, a.st_mtime_ns) != (b.st_ino, b.st_size, b.st_mtime_ns):
        return "source changed"
    return None


def file_digest_cached(path):
    st = os.stat(path)
    key = (path, st.st_size, st.st_mtime_ns)
    if key not in _digests:
        _digests[key] = file_digest(path)
    return _digests[key]


def copy_run(prepare, wdir, argv, result, original=None):
    prepare()
    s = measured([COPY] + argv, wdir)
    if s.status != 0:
        return s, f"exit {s.status}: {s.err}"
    return s, check_digest(result, file_digest_cached(original or os.path.join(DATA, "main.txt")), "copy")


def small_workload(args, peers, small):
    """zorvane over the small files in place, against the in-place peers."""
    find, _, repl = DENSE2
    names = sorted(os.listdir(small))
    h = hashlib.sha1()
    total = count = 0
    for name in sorted(names, key=str.lower):
        content = read_bytes(os.path.join(small, name))
        total += len(content)
        count += content.count(find.encode())
        h.update(name.lower().encode() + b"\0" + content.replace(find.encode(), repl.encode()) + b"\0")
    expected = h.hexdigest()
    wdir = os.path.join(WORK, "small")

    def prepare():
        release_kept()
        if os.path.isdir(wdir):
            shutil.rmtree(wdir)
        os.makedirs(WORK, exist_ok=True)
        subprocess.run(["cp", "-r", small, wdir], check=True)
        for name in os.listdir(wdir):
            keep_link(os.path.join(wdir, name))
        settle()

    def verify():
        if set(dir_files(wdir)) != {n.lower() for n in names}:
            extra = set(dir_files(wdir)) ^ {n.lower() for n in names}
            return f"files differ: {', '.join(sorted(extra)[:5])}"
        return None if dir_digest(wdir) == expected else "contents differ from the expected bytes"

    def zorvane():
        prepare()
        r = run_zorvane(wdir, find, repl, "*.TXT", "*.TXT", args.timeout)
        if r.sample.status != 0:
            return r.sample, f"exit {r.sample.status}: {r.tail}"
        problem = verify()
        if not problem and r.totals and (r.totals[0], r.totals[2]) != (len(names), count):
            problem = f"reported {r.totals}, expected {len(names)} files and {count} replacements"
        return r.sample, problem

    def command(argv, env=None):
        def run():
            prepare()
            s = measured(argv + names, wdir, env=env)
            if s.status != 0:
                return s, f"exit {s.status}: {s.err}"
            return s, verify()
        return run

    tools = [
        Tool("zorvane", zorvane, ours=True),
        Tool("sed -i", command(["sed", "-i", sed_script(find, repl)])),
        Tool("perl -pi", command(["perl", "-pi", "-e", PERL_SCRIPT], env=perl_env(find, repl))),
    ]
    if "sd" in peers:
        tools.append(Tool("sd -s", command(["sd", "-s", "--", find, repl])))
    # The least a rewrite of many small files takes: open, read, and only on
    # a match a private file beside it, write, fchmod, rename; one thread.
    tools.append(Tool("C loop", command([LOOP, find, repl])))
    name = f"replace dense 2-byte, {len(names)} small files in place"
    if "strace" in peers and (not args.only or re.search(args.only, name)):
        count_syscalls(args, names, prepare, find, repl)
    # rpl is left out here: its time grows faster than the number of files
    # (0.3 s for 200 of them, 6.6 s for 2,000, minutes for 20,000).
    return Workload(name, total, tools)


# System calls per small file, by tool: counted once with strace, not timed.
SYSCALLS = {}


def strace_calls(report):
    """The number of calls on the total line of an strace -c report."""
    with open(report) as f:
        for line in f:
            parts = line.split()
            if parts and parts[-1] == "total" and len(parts) >= 5:
                return int(parts[3])
    return None


def count_syscalls(args, names, prepare, find, repl):
    """System calls per file of zorvane, the C loop and sed -i on the small
    files, from one run of each under strace -f -c."""
    report = os.path.join(LOGS, "strace.txt")
    os.makedirs(LOGS, exist_ok=True)
    wdir = os.path.join(WORK, "small")
    prepare()
    strace = shutil.which("strace")
    r = run_zorvane(wdir, find, repl, "*.TXT", "*.TXT", args.timeout * 4,
                    wrap=[strace, "-f", "-c", "-o", report])
    if r.sample.status == 0:
        SYSCALLS["zorvane"] = strace_calls(report)
    else:
        log(f"strace of zorvane: exit {r.sample.status}: {r.tail}")
    for tool, argv in (("C loop", [LOOP, find, repl]), ("sed -i", ["sed", "-i", sed_script(find, repl)])):
        prepare()
        p = subprocess.run([strace, "-f", "-c", "-o", report] + argv + names, cwd=wdir,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=C_ENV)
        if p.returncode == 0:
            SYSCALLS[tool] = strace_calls(report)
    for tool, calls in SYSCALLS.items():
        if calls:
            log(f"system calls per file, {tool}: {calls / len(names):.1f}")
    SYSCALLS["files"] = len(names)


BIG_DIR_FILES = 100_000
BIG_DIR_FEWER = 20_000
BIG_DIR_WORKLOAD = f"lines one file of a {BIG_DIR_FILES}-file directory, plain mode"
BIG_DIR_REWRITE = f"replace in every file of a {BIG_DIR_FILES}-file directory"


def note_directory(files):
    """bench/data/dirN: N two-line files whose names need aliases (note000000.txt...)."""
    path = os.path.join(DATA, f"dir{files}")
    if not os.path.isdir(path) or len(os.listdir(path)) != files:
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        for i in range(files):
            with open(os.path.join(path, f"note{i:06d}.txt"), "w") as f:
                f.write(f"take {i}\nleave {i}\n")
    return path


def big_directory_rewrite(args):
    """zorvane over every file of a directory of 100,000 files and of 20,000:
    the memory it holds and whether its time per file stays the same."""
    find, repl = "take", "took in"

    def tool(files):
        data = note_directory(files)
        wdir = os.path.join(WORK, f"dir{files}")
        expected = {f"note{i:06d}.txt": f"took in {i}\nleave {i}\n".encode() for i in range(files)}

        def run():
            release_kept()
            shutil.rmtree(wdir, ignore_errors=True)
            os.makedirs(WORK, exist_ok=True)
            subprocess.run(["cp", "-r", data, wdir], check=True)
            settle()
            r = run_zorvane(wdir, find, repl, "*.TXT", "*.TXT", args.timeout)
            if r.sample.status != 0:
                return r.sample, f"exit {r.sample.status}: {r.tail}"
            names = os.listdir(wdir)
            problem = None
            if len(names) != files:
                problem = f"{len(names)} files after the run, not {files}"
            elif any(read_bytes(os.path.join(wdir, n)) != expected.get(n) for n in names):
                problem = "contents differ from the expected bytes"
            elif r.totals and (r.totals[0], r.totals[2]) != (files, files):
                problem = f"reported {r.totals}, expected {files} files and {files} replacements"
            shutil.rmtree(wdir, ignore_errors=True)
            return r.sample, problem
        return run

    tools = [Tool("zorvane", tool(BIG_DIR_FILES), ours=True),
             Tool(f"zorvane, {BIG_DIR_FEWER} files", tool(BIG_DIR_FEWER), ours=True)]
    # The two tools read different amounts: no MB/s for either. Each round
    # copies 120,000 files afresh, so three rounds are enough.
    return Workload(BIG_DIR_REWRITE, 0, tools, rounds=3)


def big_directory_workload(args):
    """kelmith on one file of a directory of 100,000 files, against grep."""
    big = note_directory(BIG_DIR_FILES)
    name = "note050000.txt"
    want_moved = sha1(b"take 50000\n")

    def kelmith():
        mst = os.path.join(big, "note050000.MST")
        if os.path.exists(mst):
            os.remove(mst)
        s, said = measured_capture([KELMITH, name, "take"], big)
        if s.status != 0:
            return s, f"exit {s.status}: {said[-200:]!r}"
        problem = check_digest(mst, want_moved, "note050000.MST")
        if os.path.exists(mst):
            os.remove(mst)
        return s, problem

    def grep():
        res = os.path.join(WORK, "big-dir.out")
        s = measured(["grep", "-F", "--", "take", name], big, stdout=res)
        if s.status != 0:
            return s, f"exit {s.status}: {s.err}"
        return s, check_digest(res, want_moved, "output")

    size = os.path.getsize(os.path.join(big, name))
    return Workload(BIG_DIR_WORKLOAD, size,
                    [Tool("kelmith", kelmith, ours=True), Tool("grep -F", grep)])


# For each needle shape: (lines that hold it, lines in all), for the report.
SHAPE_LINES = {}


def needle_bytes(ctx):
    """A needle of the table as the bytes given to the tools (\\xNN for a byte)."""
    return ctx.encode("latin-1").decode("unicode_escape").encode("latin-1")


def needle_shown(ctx):
    """A needle for the report: long ones shortened, odd bytes as \\xNN."""
    b = needle_bytes(ctx)
    text = "".join(chr(c) if 32 <= c < 127 else f"\\x{c:02x}" for c in b)
    if len(text) > 40:
        text = f"{text[:6]}…{text[-6:]} ({len(b)} bytes)"
    return text


def log_stamp(path):
    """The first 18 bytes of the log's middle line: a time stamp to the tens of seconds."""
    with open(path, "rb") as f:
        f.seek(os.path.getsize(path) // 2)
        f.readline()
        return f.readline()[:18].decode("latin-1")


def kelmith_workloads(args, peers, paths, main_data):
    """kelmith in plain mode against grep and rg for each needle shape, and in
    delete mode against the grep pair where the table says so."""
    out = []
    wdir = os.path.join(WORK, "lines")
    src = os.path.join(wdir, "main.txt")
    held = {"main": main_data}  # the source's bytes, one file at a time
    for label, ctx, source, with_delete in LINE_NEEDLES:
        names = [f"lines {label}, {mode}" for mode in ("plain mode", "delete mode")]
        if args.only and not any(re.search(args.only, n) for n in names):
            continue
        main = paths[source]
        if source not in held:
            held = {"main": main_data, source: read_bytes(main)}
        data = held[source]
        if ctx == LOG_STAMP:
            ctx = log_stamp(main)
        needle = needle_bytes(ctx)
        moved, kept, nmoved = moved_and_kept(data, needle)
        SHAPE_LINES[label] = (nmoved, data.count(b"\n"), needle_shown(ctx))
        want_moved, want_kept = sha1(moved), sha1(kept)
        del moved, kept
        for delete in (False, True) if with_delete else (False,):

            def prepare(delete=delete, main=main):
                place_source(main, wdir, src, delete)

            def kelmith(needle=needle, delete=delete, want_moved=want_moved, want_kept=want_kept, nmoved=nmoved, prepare=prepare, main=main):
                prepare()
                argv = [KELMITH.encode(), b"main.txt"] + ([b"m"] if delete else []) + [needle]
                s, said = measured_capture(argv, wdir)
                if s.status != 0:
                    return s, f"exit {s.status}: {said[-200:]!r}"
                mst = find_ci(wdir, "main.mst")
                if nmoved:
                    problem = check_digest(mst, want_moved, "main.mst")
                else:  # no line found: no .MST file
                    problem = "main.mst written without a line" if mst else None
                if not problem and delete:
                    problem = check_digest(src, want_kept, "main.txt")
                if not problem and not delete:
                    problem = untouched(src, main)
                if not problem:
                    extra = set(dir_files(wdir)) - {"main.txt", "main.mst"}
                    if extra:
                        problem = f"left behind: {', '.join(sorted(extra))}"
                m = re.search(rb"(\d+) string\(s\) is searched", said)
                if not problem and (not m or int(m.group(1)) != nmoved):
                    problem = f"reported {m.group(1).decode() if m else '?'} lines, expected {nmoved}"
                return s, problem

            def grep_plain(argv, needle=needle, want_moved=want_moved, prepare=prepare):
                def run():
                    prepare()
                    res = os.path.join(wdir, "grep.out")
                    s = measured(argv + [b"--", needle, b"main.txt"], wdir, stdout=res)
                    if s.status not in (0, 1):
                        return s, f"exit {s.status}: {s.err}"
                    s.status = 0
                    return s, check_digest(res, want_moved, "output")
                return run

            def grep_pair(needle=needle, want_moved=want_moved, want_kept=want_kept, prepare=prepare):
                prepare()
                res_moved = os.path.join(wdir, "moved.out")
                res_kept = os.path.join(wdir, "kept.out")
                a = measured([b"grep", b"-F", b"--", needle, b"main.txt"], wdir, stdout=res_moved)
                b = measured([b"grep", b"-vF", b"--", needle, b"main.txt"], wdir, stdout=res_kept)
                s = Sample(a.seconds + b.seconds, max(a.rss_kib, b.rss_kib), a.user + b.user,
                           a.sys + b.sys, 0 if a.status in (0, 1) and b.status in (0, 1) else 1)
                if s.status:
                    return s, f"exit {a.status}, {b.status}"
                return s, (check_digest(res_moved, want_moved, "grep -F output")
                           or check_digest(res_kept, want_kept, "grep -vF output"))

            def grep_pair_mv(needle=needle, want_moved=want_moved, want_kept=want_kept, prepare=prepare, grep_pair=grep_pair):
                # The pair that also puts the kept lines in the source's place,
                # as kelmith m does: the rename over the source is timed too.
                s, problem = grep_pair(needle, want_moved, want_kept, prepare)
                if problem:
                    return s, problem
                kept = os.path.join(wdir, "kept.out")
                m = measured(["mv", "-f", "--", kept, src], wdir)
                s = Sample(s.seconds + m.seconds, max(s.rss_kib, m.rss_kib), s.user + m.user,
                           s.sys + m.sys, m.status)
                return s, f"mv: exit {m.status}" if m.status else check_digest(src, want_kept, "main.txt")

            tools = [Tool("kelmith m" if delete else "kelmith", kelmith, ours=True)]
            if delete:
                tools.append(Tool("grep -F + grep -vF", grep_pair))
                tools.append(Tool("grep -F + grep -vF + mv", grep_pair_mv))
                # The floor of a delete: every byte read once and written once
                # through 64000-byte calls, and the result renamed over the source.
                tools.append(Tool("copy 64000", lambda prepare=prepare, main=main:
                                  copy_run(prepare, wdir, ["-i", "main.txt"], src, main)))
            else:
                tools.append(Tool("grep -F", grep_plain([b"grep", b"-F"])))
                # rg takes a literal only in UTF-8: not the byte FF.
                if "rg" in peers and valid_utf8(needle):
                    tools.append(Tool("rg -F --no-mmap", grep_plain([b"rg", b"-F", b"--no-config", b"--no-mmap"])))
                    tools.append(Tool("rg -F --mmap", grep_plain([b"rg", b"-F", b"--no-config", b"--mmap"])))
                # The floor of a search through 64000-byte buffers: the file
                # read once through them, nothing else.
                tools.append(Tool("read 64000", lambda prepare=prepare, main=main: read_run(prepare, wdir)))
            mode = "delete mode" if delete else "plain mode"
            out.append(Workload(f"lines {label}, {mode}", len(data), tools))
    return out


def valid_utf8(b):
    try:
        b.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def read_run(prepare, wdir):
    prepare()
    s = measured([COPY, "-r", "main.txt"], wdir)
    return s, (f"exit {s.status}: {s.err}" if s.status else None)


def million_workload(args, million, data):
    """The terminal output of 1,000,000 progress redraws."""
    find, _, repl = DENSE2
    expected = sha1(data.replace(find.encode(), repl.encode()))
    wdir = os.path.join(WORK, "million")
    tty = {"bytes": 0, "after": 0}

    def prepare():
        fresh_dir(wdir)
        os.link(million, os.path.join(wdir, "million.txt"))
        settle()

    def zorvane():
        prepare()
        r = run_zorvane(wdir, find, repl, "MILLION.TXT", "OUT.TXT", args.timeout)
        tty["bytes"] = max(tty["bytes"], r.tty_bytes)
        tty["after"] = max(tty["after"], r.tty_after_space)
        if r.sample.status != 0:
            return r.sample, f"exit {r.sample.status}: {r.tail}"
        problem = check_digest(find_ci(wdir, "out.txt"), expected, "output")
        if not problem and (not r.totals or r.totals[2] != MILLION):
            problem = f"reported {r.totals}, expected {MILLION} replacements"
        return r.sample, problem

    def sed():
        prepare()
        out = os.path.join(wdir, "out.txt")
        s = measured(["sed", sed_script(find, repl), "million.txt"], wdir, stdout=out)
        return s, (f"exit {s.status}: {s.err}" if s.status else check_digest(out, expected, "output"))

    wl = Workload(f"replace {MILLION:,} times, separate target", len(data),
                  [Tool("zorvane", zorvane, ours=True), Tool("sed", sed)])
    return wl, tty


def sparse_expectation(path, find):
    """What the programs must find in the sparse file: the replacements, and the
    digest and count of the lines holding find. The text lies in blocks at every
    256 MiB; the first line of each later block begins in the hole before it,
    so it is far longer than the line mover's buffers."""
    step = 256 << 20
    size = os.path.getsize(path)
    replacements = 0
    moved = []  # (start, end) of each moved line, terminator included
    line_start = 0  # where the line that the next block begins with starts
    with open(path, "rb") as f:
        for at in range(0, size, step):
            f.seek(at)
            raw = f.read(1 << 17)
            text = raw[: raw.rfind(b"\n") + 1]
            replacements += text.count(find)
            pos = 0
            while pos < len(text):
                nl = text.index(b"\n", pos)
                body_end = nl - 1 if nl > pos and text[nl - 1] == 13 else nl
                begin = line_start if pos == 0 else at + pos  # absolute line start
                # A line that begins in the hole holds its zero bytes and the
                # text up to its end; the context has no zero byte.
                if text.find(find, pos, body_end) >= 0:
                    moved.append((begin, at + nl + 1))
                pos = nl + 1
            line_start = at + len(text)
        h = hashlib.sha1()
        for start, end in moved:
            f.seek(start)
            while start < end:
                chunk = f.read(min(end - start, 1 << 24))
                h.update(chunk)
                start += len(chunk)
    return replacements, h.hexdigest(), len(moved)


def sparse_workloads(args, sparse):
    """Peak memory on the big sparse file: only our programs, one run each."""
    size = os.path.getsize(sparse)
    find, _, repl = SPARSE2
    wdir = os.path.join(WORK, "sparse")
    count, want_moved, nmoved = sparse_expectation(sparse, find.encode())

    def prepare():
        fresh_dir(wdir)
        os.link(sparse, os.path.join(wdir, "sparse.bin"))
        settle()

    def zorvane():
        prepare()
        r = run_zorvane(wdir, find, repl, "SPARSE.BIN", "NUL", args.timeout * 4)
        if r.sample.status != 0:
            return r.sample, f"exit {r.sample.status}: {r.tail}"
        extra = set(dir_files(wdir)) - {"sparse.bin"}
        if extra:
            return r.sample, f"left behind: {', '.join(sorted(extra))}"
        if not r.totals or r.totals[2] != count:
            return r.sample, f"reported {r.totals}, expected {count} replacements"
        return r.sample, None

    def kelmith():
        prepare()
        s, said = measured_capture([KELMITH, "sparse.bin", find], wdir)
        if s.status != 0:
            return s, f"exit {s.status}: {said[-200:]!r}"
        problem = check_digest(find_ci(wdir, "sparse.mst"), want_moved, "sparse.mst")
        m = re.search(rb"(\d+) string\(s\) is searched", said)
        if not problem and (not m or int(m.group(1)) != nmoved):
            problem = f"reported {m.group(1).decode() if m else '?'} lines, expected {nmoved}"
        return s, problem

    gib = size / (1 << 30)
    return [
        Workload(f"replace sparse 2-byte, {gib:.0f} GiB sparse file to NUL", size,
                 [Tool("zorvane", zorvane, ours=True)], rounds=1),
        Workload(f"lines sparse 2-byte, {gib:.0f} GiB sparse file", size,
                 [Tool("kelmith", kelmith, ours=True)], rounds=1),
    ]


SPARSE_IN_PLACE = "replace in place, {gib} GiB sparse file with two occurrences"


def sparse_in_place_workload(args):
    """zorvane in place on a sparse file that holds the 12-byte word twice, in
    two blocks of data and holes elsewhere (a truncate and two writes, read
    through once so that the cache is warm, as for the other files; each
    later run first puts the two lines back). It must keep its inode, its
    size and its blocks on disk, and have both words replaced."""
    gib = args.sparse_gib
    size = gib << 30
    find, _, repl = WORD12
    line = b"a line of text with " + find.encode() + b" in its middle\n"
    places = [size // 5 + 4000, size - size // 7 + 123]
    wdir = os.path.join(WORK, "sparse-in-place")
    path = os.path.join(wdir, "holes.bin")

    def prepare():
        made = os.path.exists(path)
        if not made:
            fresh_dir(wdir)
        with open(path, "r+b" if made else "wb") as f:
            f.truncate(size)
            for at in places:
                f.seek(at)
                f.write(line)
        settle()
        if not made:
            with open(path, "rb") as f:
                while f.read(1 << 24):
                    pass
        return os.stat(path)

    def zorvane():
        before = prepare()
        r = run_zorvane(wdir, find, repl, "HOLES.BIN", "HOLES.BIN", args.timeout)
        if r.sample.status != 0:
            return r.sample, f"exit {r.sample.status}: {r.tail}"
        if not r.totals or r.totals[2] != len(places):
            return r.sample, f"reported {r.totals}, expected {len(places)} replacements"
        settle()
        after = os.stat(path)
        if (after.st_ino, after.st_size) != (before.st_ino, before.st_size):
            return r.sample, "the file was replaced or changed its size"
        if after.st_blocks != before.st_blocks:
            return r.sample, f"blocks on disk {before.st_blocks} before, {after.st_blocks} after"
        with open(path, "rb") as f:
            for at in places:
                f.seek(at)
                if f.read(len(line)) != line.replace(find.encode(), repl.encode()):
                    return r.sample, f"the line at {at} is not replaced"
        extra = set(dir_files(wdir)) - {"holes.bin"}
        if extra:
            return r.sample, f"left behind: {', '.join(sorted(extra))}"
        return r.sample, None

    return Workload(SPARSE_IN_PLACE.format(gib=gib), size, [Tool("zorvane", zorvane, ours=True)])


SHORT_RUN = 0.2  # seconds


def run_workload(wl, rounds, slow_seconds):
    rows = [Row(wl.name, t.name, wl.input_bytes, t.ours) for t in wl.tools]
    n = len(wl.tools)
    rounds = wl.rounds or rounds
    skip = set()
    log(f"\n== {wl.name}: {', '.join(t.name for t in wl.tools)}")

    def short():
        # Runs of a few tens of milliseconds scatter widely on a busy machine:
        # such a workload gets up to three times the rounds.
        return all(row.samples and statistics.median(s.seconds for s in row.samples) < SHORT_RUN
                   for row in rows)

    r = 0
    while r < rounds or (r < 3 * rounds and short()):
        order = [(i + r) % n for i in range(n)]
        for i in order:
            if i in skip:
                continue
            tool, row = wl.tools[i], rows[i]
            sample, problem = tool.run()
            if problem:
                row.problems.append(problem)
                log(f"   {tool.name}: PROBLEM: {problem}")
            if sample.status == 0 and sample.seconds == sample.seconds:
                row.samples.append(sample)
            if sample.seconds > slow_seconds and r + 1 >= 3:
                skip.add(i)
                row.note = f"slow: {len(row.samples)} runs"
        line = "  ".join(f"{t.name} {rows[i].samples[-1].seconds:.3f}"
                         for i, t in enumerate(wl.tools) if rows[i].samples)
        log(f"   round {r + 1}: {line}")
        r += 1
    return rows


# --- the report -------------------------------------------------------------------


def fmt_rss(kib):
    return f"{kib / 1024:.1f} MiB" if kib else "?"


def build_table(rows_by_workload):
    header = ["workload", "tool", "median s", "spread", "MB/s", "peak RSS", "ratio to ours", "check"]
    lines = []
    tsv = ["\t".join(["workload", "tool", "runs", "median_s", "min_s", "max_s", "mb_per_s",
                      "peak_rss_kib", "ratio_to_ours", "user_s", "sys_s", "check"])]
    for rows in rows_by_workload:
        ours = next((r for r in rows if r.ours), None)
        for r in rows:
            times = [s.seconds for s in r.samples]
            med = r.median
            ratio = (med / ours.median) if ours and ours.samples and r.samples else float("nan")
            check = "ok" if not r.problems else f"FAILED ({r.problems[0]})"
            mbs = r.input_bytes / med / 1e6 if r.samples and med > 0 else float("nan")
            lines.append([
                r.workload, r.tool + (f" ({r.note})" if r.note else ""),
                f"{med:.3f}" if r.samples else "-",
                f"±{r.spread * 100:.0f}%" if r.samples else "-",
                (f"{mbs:.0f}" if mbs >= 10 else f"{mbs:.2g}") if r.samples and r.input_bytes else "-",
                fmt_rss(r.rss), "ours" if r.ours else (f"{ratio:.2f}" if r.samples else "-"),
                check,
            ])
            tsv.append("\t".join(str(x) for x in [
                r.workload, r.tool, len(times), f"{med:.4f}",
                f"{min(times):.4f}" if times else "", f"{max(times):.4f}" if times else "",
                f"{mbs:.1f}", r.rss, f"{ratio:.3f}", f"{r.cpu('user'):.2f}",
                f"{r.cpu('sys'):.2f}", "ok" if not r.problems else r.problems[0].replace("\t", " "),
            ]))
    md = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    md += ["| " + " | ".join(cells) + " |" for cells in lines]
    return md, tsv


FLOORS = ("copy 64000", "read 64000", "C loop")


def summary_table(rows_by_workload):
    """The short table of the README: for each workload ours, its fastest peer
    and the floors (the 64000-byte copy or read, the C loop)."""
    md = ["| workload | tool | median s | MB/s | peak RSS | ratio to ours |",
          "|---|---|---|---|---|---|"]
    for rows in rows_by_workload:
        ours = [r for r in rows if r.ours and r.samples]
        if not ours:
            continue
        peers = [r for r in rows if not r.ours and r.samples and r.tool not in FLOORS]
        keep = ours + ([min(peers, key=lambda r: r.median)] if peers else [])
        keep += [r for r in rows if r.tool in FLOORS and r.samples]
        for r in keep:
            mbs = r.input_bytes / r.median / 1e6 if r.input_bytes and r.median > 0 else 0
            ratio = "ours" if r.ours else f"{r.median / ours[0].median:.2f}"
            md.append(f"| {r.workload} | {r.tool} | {r.median:.3f} | "
                      f"{f'{mbs:.0f}' if mbs else '-'} | {fmt_rss(r.rss)} | {ratio} |")
    return md


def figures(rows_by_workload, tty):
    """The figures of the issue, each with its measured value and whether it is met."""
    found = {}
    for rows in rows_by_workload:
        for r in rows:
            found[(r.workload, r.tool)] = r
    res = []

    def med(workload, tool):
        r = found.get((workload, tool))
        return r.median if r and r.samples else None

    def add(what, value, ok):
        res.append((what, value, ok))

    for label in NEEDLES:
        for mode in ("separate target", "in place"):
            wl = f"replace {label}, {mode}"
            ours = med(wl, "zorvane")
            peers = [(r.median, r.tool) for (w, t), r in found.items()
                     if w == wl and not r.ours and t != "copy 64000" and r.samples]
            if ours and peers:
                best, name = min(peers)
                add(f"zorvane {wl}: >= 3x faster than the fastest peer ({name})",
                    f"{best / ours:.2f}x", best / ours >= 3)
            copy = med(wl, "copy 64000")
            if label == "12-byte" and ours and copy:
                add(f"zorvane {wl}: within 1.5x of the 64000-byte copy",
                    f"{ours / copy:.2f}x the copy's time", ours / copy <= 1.5)
    for (w, t), r in found.items():
        if w.endswith("small files in place") and t == "zorvane":
            sed = med(w, "sed -i")
            if sed and r.samples:
                add(f"zorvane {w}: >= 1.3x faster than sed -i", f"{sed / r.median:.2f}x",
                    sed / r.median >= 1.3)
    for label, _, _, _ in LINE_NEEDLES:
        wl = f"lines {label}, plain mode"
        ours, grep = med(wl, "kelmith"), med(wl, "grep -F")
        if ours and grep:
            add(f"kelmith {wl}: at least as fast as grep -F", f"{grep / ours:.2f}x", grep / ours >= 1)
        for rg in ("rg -F --no-mmap", "rg -F --mmap"):
            peer = med(wl, rg)
            if ours and peer:
                add(f"kelmith {wl}: at least as fast as {rg}", f"{peer / ours:.2f}x", peer / ours >= 1)
        wl = f"lines {label}, delete mode"
        ours, pair = med(wl, "kelmith m"), med(wl, "grep -F + grep -vF")
        if ours and pair:
            add(f"kelmith {wl}: >= 2x faster than grep -F + grep -vF", f"{pair / ours:.2f}x",
                pair / ours >= 2)
    for label, _, source, _ in LINE_NEEDLES:
        wl = f"replace {label}, separate target"
        ours, sd = med(wl, "zorvane"), med(wl, "sd -s")
        if source in PERIODS and ours and sd:
            add(f"zorvane {wl}: faster than sd -s", f"{sd / ours:.2f}x", sd / ours >= 1)
    files = SYSCALLS.get("files")
    if files and SYSCALLS.get("zorvane"):
        others = ", ".join(f"{t} {SYSCALLS[t] / files:.1f}" for t in ("C loop", "sed -i")
                           if SYSCALLS.get(t))
        res.append((f"system calls per file, {files:,} small files in place (strace -f -c)",
                    f"zorvane {SYSCALLS['zorvane'] / files:.1f}; {others}", None))
    big = found.get((BIG_DIR_REWRITE, "zorvane"))
    fewer = found.get((BIG_DIR_REWRITE, f"zorvane, {BIG_DIR_FEWER} files"))
    if big and big.samples:
        add(f"zorvane peak RSS rewriting every file of a {BIG_DIR_FILES:,}-file directory: <= 16 MiB",
            fmt_rss(big.rss), big.rss <= 16 * 1024)
        if fewer and fewer.samples:
            # CPU time (user + system) per file: the wall time of these runs
            # also holds the disk's write-back, which scatters far more.
            def cpu(row):
                return statistics.median(x.user + x.sys for x in row.samples)
            per = (cpu(big) / BIG_DIR_FILES) / (cpu(fewer) / BIG_DIR_FEWER)
            add(f"zorvane CPU time per file, {BIG_DIR_FILES:,} files against {BIG_DIR_FEWER:,}: "
                "<= 1.25x (linear)",
                f"{per:.2f}x ({cpu(big):.2f} s against {cpu(fewer):.2f} s; wall "
                f"{big.median:.2f} s against {fewer.median:.2f} s)", per <= 1.25)
    for (w, t), r in found.items():
        if t == "zorvane" and r.samples and re.fullmatch(SPARSE_IN_PLACE.format(gib=r"\d+"), w):
            add(f"zorvane {w}: under 1 s, its blocks on disk unchanged (checked by each run)",
                f"{r.median:.3f} s", r.median < 1)
    worst = {}
    for (w, t), r in found.items():
        if not r.ours or not r.samples or "small files" in w or "times," in w or w == BIG_DIR_REWRITE:
            continue
        if w == BIG_DIR_WORKLOAD:
            add(f"kelmith peak RSS on {w.split(', ')[0][6:]}: <= 4 MiB", fmt_rss(r.rss),
                r.rss <= 4096)
            continue
        where = "the sparse file" if "sparse file" in w else "the big text file"
        key = ("zorvane" if t == "zorvane" else "kelmith", where)
        worst[key] = max(worst.get(key, 0), r.rss)
    for (prog, where), kib in sorted(worst.items()):
        add(f"{prog} peak RSS on {where}: <= 4 MiB", fmt_rss(kib), kib <= 4096)
    if tty["bytes"]:
        add(f"terminal output for {MILLION:,} progress redraws: <= 10 KB",
            f"{tty['bytes']:,} bytes in all, {tty['after']:,} after the Space",
            tty["bytes"] <= 10_000)
    return res


def shape_table(rows_by_workload):
    """kelmith against grep for each needle shape measured, one line each."""
    med = {(r.workload, r.tool): r.median for rows in rows_by_workload for r in rows if r.samples}
    md = ["| needle shape | needle | lines with it | kelmith s | vs grep -F | vs rg --no-mmap "
          "| vs rg --mmap | read 64000 s | kelmith m s | vs grep -F + grep -vF | vs the pair + mv "
          "| vs the copy |",
          "|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for label, ctx, _, _ in LINE_NEEDLES:
        plain, delete = f"lines {label}, plain mode", f"lines {label}, delete mode"
        ours, grep = med.get((plain, "kelmith")), med.get((plain, "grep -F"))
        rg, rg_map = med.get((plain, "rg -F --no-mmap")), med.get((plain, "rg -F --mmap"))
        floor = med.get((plain, "read 64000"))
        ours_m, pair = med.get((delete, "kelmith m")), med.get((delete, "grep -F + grep -vF"))
        pair_mv = med.get((delete, "grep -F + grep -vF + mv"))
        copy = med.get((delete, "copy 64000"))
        if not (ours or ours_m):
            continue
        found, total, shown = SHAPE_LINES.get(label, (0, 0, needle_shown(ctx)))
        pct = 100 * found / total if total else 0
        share = f"{found:,} ({pct:.0f}%)" if pct >= 1 or not found else f"{found:,} (<1%)"
        share = share if total else "?"
        cells = [label, f"`{shown}`", share,
                 f"{ours:.3f}" if ours else "-", f"{grep / ours:.2f}x" if ours and grep else "-",
                 f"{rg / ours:.2f}x" if ours and rg else "-",
                 f"{rg_map / ours:.2f}x" if ours and rg_map else "-",
                 f"{floor:.3f}" if floor else "-",
                 f"{ours_m:.3f}" if ours_m else "-",
                 f"{pair / ours_m:.2f}x" if ours_m and pair else "-",
                 f"{pair_mv / ours_m:.2f}x" if ours_m and pair_mv else "-",
                 f"{copy / ours_m:.2f}x" if ours_m and copy else "-"]
        md.append("| " + " | ".join(cells) + " |")
    return md if len(md) > 2 else []


def corpus_digest():
    try:
        with open(os.path.join(DATA, "corpus.sha1")) as f:
            return f.read().strip()
    except OSError:
        return "?"


def environment(peers, args):
    cpu = "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    rev = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
                         capture_output=True, text=True).stdout.strip() or "?"
    lines = [
        f"- date: {time.strftime('%Y-%m-%d %H:%M')}, commit {rev}, {platform.system()} "
        f"{platform.release()}, {os.cpu_count()} CPUs ({cpu})",
        f"- data: {args.mb} MiB of text, {args.small} small files, a {args.sparse_gib} GiB sparse "
        f"file; {args.rounds} interleaved rounds (three times as many where every tool takes "
        f"under {SHORT_RUN} s); median wall time; spread = half the range",
        "- peers: " + "; ".join(f"{t}: {tool_version(p)}" for t, p in sorted(peers.items())),
        f"- real text: {args.mb} MiB from {', '.join(CORPUS_ROOTS)} (CR bytes dropped), sha1 "
        f"{corpus_digest()}; another machine's files make other text",
    ]
    lines.append("- zorvane is timed from the Space that starts its pass to its exit, in an 80x25 "
                 "pseudo-terminal; every other tool from its start to its exit. ratio = the "
                 "tool's median / ours (above 1: ours is faster); MB = 10^6 bytes of input; "
                 "peak RSS = the largest of the runs (/usr/bin/time -v)")
    if FREE_BLOCKS:
        lines.append("- files rewritten in a run free their old blocks during it (--free-blocks)")
    else:
        lines.append("- every file a tool rewrites in place keeps a second link until the run is "
                     "over, so that no tool pays for freeing its old blocks while timed: erasing a "
                     f"synced copy of the {args.mb} MiB file takes {args.erase_cost:.3f} s on this "
                     "file system; run with --free-blocks to time with that cost in")
    missing = [t for t in ("sd", "rpl", "rg") if t not in peers]
    if missing:
        lines.append(f"- not found: {', '.join(missing)}")
    return lines


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--mb", type=int, default=256, help="size of the big text file in MiB")
    ap.add_argument("--rounds", type=int, default=5, help="interleaved rounds per workload")
    ap.add_argument("--small", type=int, help="number of small files (default 20000)")
    ap.add_argument("--sparse-gib", type=int, help="size of the sparse file in GiB (default 5)")
    ap.add_argument("--seed", type=int, default=7, help="seed of the generator")
    ap.add_argument("--only", help="run only the workloads whose name matches this regex")
    ap.add_argument("--timeout", type=int, default=300, help="seconds one run may take")
    ap.add_argument("--slow", type=float, default=30.0,
                    help="a tool slower than this many seconds runs only 3 rounds")
    ap.add_argument("--no-install", action="store_true", help="do not apt-get missing peers")
    ap.add_argument("--build", help="the build directory (default build/default)")
    ap.add_argument("--free-blocks", action="store_true",
                    help="let a rewritten file free its old blocks during the timed run")
    args = ap.parse_args()
    global FREE_BLOCKS
    FREE_BLOCKS = args.free_blocks
    if args.build:
        set_build(os.path.abspath(args.build))
    quick = args.mb < 256
    if args.small is None:
        args.small = 20000 if not quick else max(1000, 20000 * args.mb // 256)
    if args.sparse_gib is None:
        args.sparse_gib = 5 if not quick else 1

    peers = ensure_peers(not args.no_install)
    log("peers found: " + ", ".join(sorted(peers)) +
        ("" if all(p in peers for p in ("sd", "rpl", "rg")) else
         "; missing: " + ", ".join(p for p in ("sd", "rpl", "rg") if p not in peers)))
    check_programs()
    generate(args.mb, args.small, args.sparse_gib, args.seed)
    paths = data_paths()
    os.makedirs(WORK, exist_ok=True)
    t0 = time.perf_counter()

    main_data = read_bytes(paths["main"])
    million_data = read_bytes(paths["million"])
    if main_data.count(DENSE2[0].encode()) == 0 or million_data.count(DENSE2[0].encode()) != MILLION:
        sys.exit("the generated data lacks its needles: remove bench/data and retry")
    workloads = replace_workloads(args, peers, paths["main"], main_data)
    workloads.append(small_workload(args, peers, paths["small"]))
    workloads += kelmith_workloads(args, peers, paths, main_data)
    workloads += period_workloads(args, peers, paths)
    if not args.only or re.search(args.only, BIG_DIR_WORKLOAD):
        workloads.append(big_directory_workload(args))
    if not args.only or re.search(args.only, BIG_DIR_REWRITE):
        workloads.append(big_directory_rewrite(args))
    mwl, tty = million_workload(args, paths["million"], million_data)
    workloads.append(mwl)
    workloads += sparse_workloads(args, paths["sparse"])
    workloads.append(sparse_in_place_workload(args))
    del main_data, million_data
    if args.only:
        workloads = [w for w in workloads if re.search(args.only, w.name)]
    # Warm the page cache so that the first tool does not pay for it.
    for p in (paths["main"], paths["million"]):
        file_digest_cached(p)
    if any("sparse file" in w.name for w in workloads):
        with open(paths["sparse"], "rb") as f:
            while f.read(1 << 24):
                pass

    args.erase_cost = erase_cost(paths["main"])
    all_rows = []
    for wl in workloads:
        all_rows.append(run_workload(wl, args.rounds, args.slow))
    shutil.rmtree(WORK, ignore_errors=True)
    release_kept()

    md, tsv = build_table(all_rows)
    figs = figures(all_rows, tty)
    env_lines = environment(peers, args)
    fig_lines = [f"- [{'x' if ok else ' '}] {what}: {value}" if ok is not None else f"- {what}: {value}"
                 for what, value, ok in figs]
    if tty["bytes"]:
        fig_lines.append(f"- terminal bytes written by zorvane for {MILLION:,} replacements: "
                         f"{tty['bytes']:,} in all ({tty['after']:,} from the Space to the end)")
    report = ["## Benchmark", ""] + env_lines + [""] + md + ["", "### Figures", ""] + fig_lines
    shapes = shape_table(all_rows)
    if shapes:
        report += ["", "### kelmith by needle shape", ""] + shapes
    report += ["", "### Ours, the fastest peer and the floors", ""] + summary_table(all_rows)
    print("\n" + "\n".join(report))
    # Only a full run at the default size is a table to keep; the others go
    # beside the data.
    full = args.mb == 256 and not args.only and args.rounds >= 5 and not FREE_BLOCKS
    where = RESULTS if full else os.path.join(DATA, "results")
    os.makedirs(where, exist_ok=True)
    base = os.path.join(where, "bench" if full else f"bench-{args.mb}mb")
    with open(base + ".tsv", "w") as f:
        f.write("\n".join(tsv) + "\n")
    with open(base + ".md", "w") as f:
        f.write("\n".join(report) + "\n")
    log(f"\nwritten: {os.path.relpath(base, ROOT)}.tsv and .md "
        f"({(time.perf_counter() - t0) / 60:.1f} min of runs)")
    failed = any(r.problems for rows in all_rows for r in rows)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
