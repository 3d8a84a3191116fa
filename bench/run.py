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
Plain Python standard library only. This file reads the options and runs the
steps in order; the steps live in bench/harness/ (bench/results/README.md says
which file holds what).
"""

import argparse
import os
import shutil
import sys
import time

from harness import settings
from harness.checks import file_digest_cached
from harness.data import data_paths, generate
from harness.figures import figures
from harness.peers import check_programs, ensure_peers
from harness.report import write
from harness.rounds import run_workload
from harness.settings import WORK, log
from harness.workdir import erase_cost, release_kept
from harness.workloads import all_workloads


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
    settings.FREE_BLOCKS = args.free_blocks
    if args.build:
        settings.set_build(os.path.abspath(args.build))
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

    workloads, tty = all_workloads(args, peers, paths)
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

    write(all_rows, figures(all_rows, tty), tty, peers, args, t0)
    failed = any(r.problems for rows in all_rows for r in rows)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
