"""The directory of 100,000 files: kelmith on one of them against grep, and
zorvane rewriting every one (against 20,000) for its memory and its time
per file."""

import os
import shutil
import subprocess

from .. import settings
from ..checks import check_digest, read_bytes, sha1
from ..rounds import Tool, Workload
from ..settings import DATA, WORK
from ..terminal import run_zorvane
from ..timing import measured, measured_capture
from ..workdir import release_kept, settle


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
        s, said = measured_capture([settings.KELMITH, name, "take"], big)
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
