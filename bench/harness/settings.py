"""Where everything is and what holds for the whole run: the paths of our
programs and of bench_gen, bench_copy and bench_loop (set_build for --build),
of the data and the report, the C locale the tools run in, --free-blocks, log."""

import os


ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.join(ROOT, "build", "default")
ZORVANE = os.path.join(BUILD, "replacer", "zorvane")
KELMITH = os.path.join(BUILD, "linemover", "kelmith")
GEN = os.path.join(BUILD, "bench", "bench_gen")
COPY = os.path.join(BUILD, "bench", "bench_copy")
LOOP = os.path.join(BUILD, "bench", "bench_loop")
DATA = os.path.join(ROOT, "bench", "data")
WORK = os.path.join(DATA, "work")
LOGS = os.path.join(DATA, "logs")
KEEP = os.path.join(DATA, "keep")
RESULTS = os.path.join(ROOT, "bench", "results")
TIME = "/usr/bin/time"
C_ENV = dict(os.environ, LC_ALL="C")
C_ENV.pop("LANGUAGE", None)


# Whether a file replaced during a timed run may free its blocks then. By
# default every copy a tool rewrites keeps a second link under KEEP, removed
# only before the next run: a file system mounted with "discard" (as these
# machines' are) trims freed blocks synchronously inside the unlink or rename
# that frees them, about 0.1 s per 256 MiB here, a cost of the disk that every
# tool replacing the file pays alike and that hides what the tools themselves
# take. --free-blocks times the runs with that cost in.
FREE_BLOCKS = False


def set_build(build):
    global BUILD, ZORVANE, KELMITH, GEN, COPY, LOOP
    BUILD = build
    ZORVANE = os.path.join(BUILD, "replacer", "zorvane")
    KELMITH = os.path.join(BUILD, "linemover", "kelmith")
    GEN = os.path.join(BUILD, "bench", "bench_gen")
    COPY = os.path.join(BUILD, "bench", "bench_copy")
    LOOP = os.path.join(BUILD, "bench", "bench_loop")


def log(msg):
    print(msg, flush=True)
