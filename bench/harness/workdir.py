"""The working copies a run rewrites, under bench/data/work/: placed afresh
before each run, a second link kept to each rewritten file (unless
--free-blocks) and released between runs, dirty pages written out."""

import os
import shutil
import time

from . import settings
from .settings import KEEP, WORK


def fresh_dir(path):
    release_kept()
    if os.path.isdir(path):
        shutil.rmtree(path)
    os.makedirs(path)


def release_kept():
    """Frees the copies the last run left behind (not timed)."""
    if os.path.isdir(KEEP):
        shutil.rmtree(KEEP)


def keep_link(path):
    """A second link to path under KEEP, unless blocks may be freed in the run."""
    if settings.FREE_BLOCKS:
        return
    rel = os.path.relpath(path, WORK)
    where = os.path.join(KEEP, rel)
    os.makedirs(os.path.dirname(where), exist_ok=True)
    os.link(path, where)


def fresh_copy(original, path):
    """A copy of original at path for a tool to rewrite; see settings.FREE_BLOCKS."""
    shutil.copyfile(original, path)
    keep_link(path)


def place_source(original, wdir, src, rewritten):
    """A fresh wdir holding original as src: a copy of its own when the tool
    rewrites it, else a link to the original."""
    fresh_dir(wdir)
    if rewritten:
        fresh_copy(original, src)
    else:
        os.link(original, src)
    settle()


def erase_cost(original):
    """Seconds that erasing a synced copy of original takes on this file system."""
    path = os.path.join(WORK, "erase-probe")
    shutil.copyfile(original, path)
    os.sync()
    t = time.perf_counter()
    os.unlink(path)
    return time.perf_counter() - t


def settle():
    """Writes dirty pages out so that no tool pays for another's writes."""
    os.sync()
