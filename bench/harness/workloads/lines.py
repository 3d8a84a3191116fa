"""kelmith on each needle shape: plain mode against grep -F and rg, delete
mode against the grep pair (with and without the mv), beside the read and
copy floors; the lines each shape holds, for the report."""

import os
import re

from .. import settings
from ..checks import check_digest, dir_files, find_ci, moved_and_kept, read_bytes, sha1, untouched
from ..needles import LINE_NEEDLES, LOG_STAMP, log_stamp, needle_bytes, needle_shown, valid_utf8
from ..rounds import Tool, Workload
from ..settings import WORK
from ..timing import Sample, measured, measured_capture
from ..workdir import place_source
from .floors import copy_run, read_run


# For each needle shape: (lines that hold it, lines in all), for the report.
SHAPE_LINES = {}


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
                argv = [settings.KELMITH.encode(), b"main.txt"] + ([b"m"] if delete else []) + [needle]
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
