"""Our programs on sparse files: both through the big sparse file (one run
each, for their memory), and zorvane in place on a sparse file that must
keep its inode, size and blocks on disk."""

import hashlib
import os
import re

from .. import settings
from ..checks import check_digest, dir_files, find_ci
from ..needles import SPARSE2, WORD12
from ..rounds import Tool, Workload
from ..settings import WORK
from ..terminal import run_zorvane
from ..timing import measured_capture
from ..workdir import fresh_dir, settle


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
        s, said = measured_capture([settings.KELMITH, "sparse.bin", find], wdir)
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
    size and its blocks on disk, and have both words replaced. zorvane
    rewrites in place files of 2 GiB and more: a quick run's smaller sparse
    file would go through the work file, so this one is never under 3 GiB."""
    gib = max(args.sparse_gib, 3)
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
