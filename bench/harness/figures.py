"""The figures to reach, each with the value this run measured and whether it
reached it: speed against the fastest peer and the floors, system calls,
peak memory, time per file and the terminal output."""

import re
import statistics

from .needles import LINE_NEEDLES, MILLION, NEEDLES, PERIODS
from .report import fmt_rss
from .workloads.directory import BIG_DIR_FEWER, BIG_DIR_FILES, BIG_DIR_REWRITE, BIG_DIR_WORKLOAD
from .workloads.small import SYSCALLS
from .workloads.sparse import SPARSE_IN_PLACE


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
        if "small files in place" in w and t == "zorvane" and r.samples:
            sed, loop, sd = med(w, "sed -i"), med(w, "C loop"), med(w, "sd -s")
            if sed and "real small files" not in w:
                add(f"zorvane {w}: >= 1.3x faster than sed -i", f"{sed / r.median:.2f}x",
                    sed / r.median >= 1.3)
            if loop:
                add(f"zorvane {w}: within 1.15x of the C loop", f"{r.median / loop:.2f}x the loop's time",
                    r.median / loop <= 1.15)
            if sd and "real small files" in w:
                add(f"zorvane {w}: at least as fast as sd -s", f"{sd / r.median:.2f}x",
                    sd / r.median >= 1)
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
    for kind, most in (("with", 16), ("without", 6)):
        per = SYSCALLS.get(kind, {})
        if files and "zorvane" in per:
            others = ", ".join(f"{t} {per[t]:.1f}" for t in ("C loop", "sed -i") if t in per)
            add(f"system calls for a small file {kind} an occurrence, {files:,} files in place "
                f"(strace -f -c): zorvane <= {most}",
                f"zorvane {per['zorvane']:.1f}; {others}", per["zorvane"] <= most)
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
