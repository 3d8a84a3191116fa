"""The floors timed beside the tools: the file copied (or only read) through
64000-byte calls by bench_copy, its result checked."""

import os

from .. import settings
from ..checks import check_digest, file_digest_cached
from ..settings import DATA
from ..timing import measured


def copy_run(prepare, wdir, argv, result, original=None):
    prepare()
    s = measured([settings.COPY] + argv, wdir)
    if s.status != 0:
        return s, f"exit {s.status}: {s.err}"
    return s, check_digest(result, file_digest_cached(original or os.path.join(DATA, "main.txt")), "copy")


def read_run(prepare, wdir):
    prepare()
    s = measured([settings.COPY, "-r", "main.txt"], wdir)
    return s, (f"exit {s.status}: {s.err}" if s.status else None)
