"""zorvane replacing in one file against sed, perl, sd and rpl: the big text
for each planted needle, to a separate target and in place; the texts made
to defeat a filter; and the million replacements with their terminal output."""

import os
import re

from ..checks import check_digest, dir_files, find_ci, read_bytes, sha1, untouched
from ..needles import DENSE2, LINE_NEEDLES, MILLION, NEEDLES, PERIODS, needle_bytes
from ..peers import PERL_SCRIPT, perl_env, sed_script
from ..rounds import Tool, Workload
from ..settings import WORK
from ..terminal import run_zorvane
from ..timing import measured
from ..workdir import fresh_dir, place_source, settle
from .floors import copy_run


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
