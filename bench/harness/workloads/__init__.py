"""Every workload of a run, in the order they run: one module per family
(replace, small (generated and real files), lines, directory, sparse; floors
holds the copy and read timed beside them)."""

import re
import sys

from ..checks import read_bytes
from ..needles import DENSE2, MILLION
from .directory import BIG_DIR_REWRITE, BIG_DIR_WORKLOAD, big_directory_rewrite, big_directory_workload
from .lines import kelmith_workloads
from .replace import million_workload, period_workloads, replace_workloads
from .small import real_small_workload, small_workload
from .sparse import sparse_in_place_workload, sparse_workloads


def all_workloads(args, peers, paths):
    """The workloads --only selects (all of them without it), and the record
    of the terminal output that the million replacements fill."""
    main_data = read_bytes(paths["main"])
    million_data = read_bytes(paths["million"])
    if main_data.count(DENSE2[0].encode()) == 0 or million_data.count(DENSE2[0].encode()) != MILLION:
        sys.exit("the generated data lacks its needles: remove bench/data and retry")
    workloads = replace_workloads(args, peers, paths["main"], main_data)
    workloads.append(small_workload(args, peers, paths["small"]))
    workloads.append(real_small_workload(args, peers, paths["realsmall"]))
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
    return workloads, tty
