"""The report: every row (bench.md, bench.tsv), kelmith by needle shape, ours
beside the fastest peer and the floors, the machine and its peers; printed, and
written to bench/results/ for a full run, beside the data for any other."""

import os
import platform
import subprocess
import time

from . import settings
from .needles import CORPUS_ROOTS, LINE_NEEDLES, MILLION, needle_shown
from .peers import tool_version
from .rounds import SHORT_RUN
from .settings import DATA, RESULTS, ROOT, log
from .workloads.lines import SHAPE_LINES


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
    if settings.FREE_BLOCKS:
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


def write(all_rows, figs, tty, peers, args, started):
    """Prints the report and writes it as .md and .tsv: to bench/results/ for a
    full run at the default size, beside the data for any other."""
    md, tsv = build_table(all_rows)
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
    full = args.mb == 256 and not args.only and args.rounds >= 5 and not settings.FREE_BLOCKS
    where = RESULTS if full else os.path.join(DATA, "results")
    os.makedirs(where, exist_ok=True)
    base = os.path.join(where, "bench" if full else f"bench-{args.mb}mb")
    with open(base + ".tsv", "w") as f:
        f.write("\n".join(tsv) + "\n")
    with open(base + ".md", "w") as f:
        f.write("\n".join(report) + "\n")
    log(f"\nwritten: {os.path.relpath(base, ROOT)}.tsv and .md "
        f"({(time.perf_counter() - started) / 60:.1f} min of runs)")
