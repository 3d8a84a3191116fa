"""zorvane over the small files in place against sed -i, perl -pi, sd and the
C loop; and the system calls per file of zorvane, the C loop and sed -i,
counted once under strace."""

import hashlib
import os
import re
import shutil
import subprocess

from .. import settings
from ..checks import dir_digest, dir_files, read_bytes
from ..needles import DENSE2
from ..peers import PERL_SCRIPT, perl_env, sed_script
from ..rounds import Tool, Workload
from ..settings import C_ENV, LOGS, WORK, log
from ..terminal import run_zorvane
from ..timing import measured
from ..workdir import keep_link, release_kept, settle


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
    tools.append(Tool("C loop", command([settings.LOOP, find, repl])))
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
    for tool, argv in (("C loop", [settings.LOOP, find, repl]), ("sed -i", ["sed", "-i", sed_script(find, repl)])):
        prepare()
        p = subprocess.run([strace, "-f", "-c", "-o", report] + argv + names, cwd=wdir,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=C_ENV)
        if p.returncode == 0:
            SYSCALLS[tool] = strace_calls(report)
    for tool, calls in SYSCALLS.items():
        if calls:
            log(f"system calls per file, {tool}: {calls / len(names):.1f}")
    SYSCALLS["files"] = len(names)
