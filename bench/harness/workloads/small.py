"""zorvane over the small files in place against sed -i, perl -pi, sd and the
C loop, on the generated files (each holds the text) and on real ones (half
of them hold it); and the system calls of zorvane, the C loop and sed -i for
a file with an occurrence and for one without, counted under strace."""

import hashlib
import os
import re
import shutil
import subprocess

from .. import settings
from ..checks import dir_digest, dir_files, read_bytes
from ..needles import ABSENT, DENSE2, REAL_WORD
from ..peers import PERL_SCRIPT, perl_env, sed_script
from ..rounds import Tool, Workload
from ..settings import C_ENV, LOGS, WORK, log
from ..terminal import run_zorvane
from ..timing import measured
from ..workdir import keep_link, release_kept, settle


def small_workload(args, peers, small, needle=DENSE2[::2], name=None):
    """zorvane over the small files in place, against the in-place peers;
    needle is the text replaced and its replacement."""
    find, repl = needle
    names = sorted(os.listdir(small))
    h = hashlib.sha1()
    total = count = 0
    absent = every = True  # no file holds ABSENT; every file holds find
    for name_ in sorted(names, key=str.lower):
        content = read_bytes(os.path.join(small, name_))
        total += len(content)
        count += content.count(find.encode())
        absent = absent and ABSENT.encode() not in content
        every = every and find.encode() in content
        h.update(name_.lower().encode() + b"\0" + content.replace(find.encode(), repl.encode()) + b"\0")
    expected = h.hexdigest()
    wdir = os.path.join(WORK, "small")

    def prepare(files=names):
        release_kept()
        if os.path.isdir(wdir):
            shutil.rmtree(wdir)
        os.makedirs(wdir)
        for n in files:
            shutil.copy(os.path.join(small, n), os.path.join(wdir, n))
            keep_link(os.path.join(wdir, n))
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
    tools.append(Tool("C loop", command([settings.LOOP, find, repl])))
    name = name or f"replace dense 2-byte, {len(names)} small files in place"
    # The calls are counted on the files that all hold the text.
    if "strace" in peers and absent and every and (not args.only or re.search(args.only, name)):
        count_syscalls(args, names, prepare, find, repl)
    # rpl is left out here: its time grows faster than the number of files
    # (0.3 s for 200 of them, 6.6 s for 2,000, minutes for 20,000).
    return Workload(name, total, tools)


def real_small_workload(args, peers, small):
    """The same over this machine's real small files, half of them holding
    the word replaced."""
    n = len(os.listdir(small))
    return small_workload(args, peers, small, REAL_WORD,
                          f"replace a 5-byte word, {n} real small files in place, half of them holding it")


# System calls per small file, by tool, for a file with an occurrence and for
# one without: counted with strace, not timed.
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
    files (each of which holds find), for a file with an occurrence and for
    one without (a text that none holds), from runs under strace -f -c: the
    calls of a run over all of them less those of a run over the first one
    alone, per file after the first, so that what a run makes once (its
    start, its listing, the end) is not counted."""
    report = os.path.join(LOGS, "strace.txt")
    os.makedirs(LOGS, exist_ok=True)
    wdir = os.path.join(WORK, "small")
    strace = shutil.which("strace")
    wrap = [strace, "-f", "-c", "-o", report]

    def calls(tool, files, text):
        prepare(files)
        if tool == "zorvane":
            r = run_zorvane(wdir, text, repl, "*.TXT", "*.TXT", args.timeout * 4, wrap=wrap)
            if r.sample.status != 0:
                log(f"strace of zorvane: exit {r.sample.status}: {r.tail}")
                return None
        else:
            argv = ([settings.LOOP, text, repl] if tool == "C loop"
                    else ["sed", "-i", sed_script(text, repl)])
            p = subprocess.run(wrap + argv + files, cwd=wdir, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=C_ENV)
            if p.returncode != 0:
                return None
        return strace_calls(report)

    if len(names) < 2:
        return
    for kind, text in (("with", find), ("without", ABSENT)):
        per = SYSCALLS.setdefault(kind, {})
        for tool in ("zorvane", "C loop", "sed -i"):
            every, first = calls(tool, names, text), calls(tool, names[:1], text)
            if every is not None and first is not None:
                per[tool] = (every - first) / (len(names) - 1)
                log(f"system calls per file {kind} an occurrence, {tool}: {per[tool]:.1f}")
    SYSCALLS["files"] = len(names)
