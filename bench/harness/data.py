"""The data under bench/data/: bench_gen driven from the seed, the big text
with a line prefix, and this machine's real text; made again only when the
stamp shows other parameters."""

import gzip
import hashlib
import os
import shutil
import subprocess
import sys
import time
import zlib

from . import settings
from .checks import read_bytes
from .needles import (CORPUS_ROOTS, DENSE2, GEN_VERSION, LEAD_PREFIX, LOG_NEEDLES,
                      MILLION, PERIOD_MB, PERIODS, REAL_WORD, SPARSE2, WORD12)
from .settings import DATA, log


def needle_args(*needles):
    return [f"{n}:{gap}" for n, gap, _ in needles]


def generate(mb, small_files, sparse_gib, seed):
    """Makes the data unless the stamp says it is there with these parameters."""
    os.makedirs(DATA, exist_ok=True)
    stamp_path = os.path.join(DATA, "stamp")
    stamp = f"gen {GEN_VERSION} mb {mb} small {small_files} sparse {sparse_gib} seed {seed}\n"
    paths = data_paths()
    if (
        os.path.exists(stamp_path)
        and open(stamp_path).read() == stamp
        and all(os.path.exists(p) for p in paths.values())
    ):
        log("data: up to date")
        return
    if os.path.exists(stamp_path):
        os.remove(stamp_path)
    t0 = time.perf_counter()
    all3 = needle_args(SPARSE2, WORD12, DENSE2)
    run_gen(["text", paths["main"], str(mb), str(seed)] + all3)
    run_gen(["exact", paths["million"], str(MILLION), str(seed + 1)] + needle_args(DENSE2))
    if os.path.isdir(paths["small"]):
        shutil.rmtree(paths["small"])
    run_gen(["small", paths["small"], str(small_files), str(seed + 2)] + all3)
    make_real_small(paths["realsmall"], small_files, REAL_WORD[0])
    run_gen(["sparse", paths["sparse"], str(sparse_gib), str(seed + 3)] + all3)
    make_lead(paths["main"], paths["lead"])
    run_gen(["log", paths["log"], str(mb), str(seed + 4)] + [f"{n}:{g}" for n, g in LOG_NEEDLES])
    for name, period in PERIODS.items():
        period, length = period if isinstance(period, tuple) else (period, 200)
        run_gen(["period", paths[name], str(min(mb, PERIOD_MB)), period, str(length - 1)])
    with open(os.path.join(DATA, "corpus.sha1"), "w") as f:
        f.write(make_corpus(paths["corpus"], mb) + "\n")
    with open(stamp_path, "w") as f:
        f.write(stamp)
    log(f"data: generated in {time.perf_counter() - t0:.1f} s")


def corpus_texts():
    """The text files under CORPUS_ROOTS, unpacked, in the order of their paths."""
    for root in CORPUS_ROOTS:
        for d, dirs, files in os.walk(root):
            dirs.sort()
            for f in sorted(files):
                p = os.path.join(d, f)
                if os.path.islink(p) or not os.path.isfile(p):
                    continue
                try:
                    if f.endswith(".gz"):
                        with gzip.open(p) as g:
                            b = g.read()
                    else:
                        b = read_bytes(p)
                except (OSError, EOFError, gzip.BadGzipFile, zlib.error):
                    continue
                if b"\0" in b[:4096]:  # not text
                    continue
                yield b


def make_corpus(path, mb):
    """mb MiB of this machine's real text, every line ended by LF (CR bytes
    dropped, so that every tool cuts the same lines), the files taken again
    from the first when they run out. Returns the digest, which the report
    shows: runs on machines with other files are runs on other text."""
    want = mb << 20
    h = hashlib.sha1()
    done = 0
    chunk = []
    held = 0
    with open(path, "wb") as out:
        while done < want:
            before = done
            for b in corpus_texts():
                b = b.replace(b"\r", b"")
                if not b.endswith(b"\n"):
                    b += b"\n"
                b = b[: want - done]
                chunk.append(b)
                held += len(b)
                done += len(b)
                if held >= 1 << 24 or done >= want:
                    block = b"".join(chunk)
                    out.write(block)
                    h.update(block)
                    chunk, held = [], 0
                if done >= want:
                    break
            if done == before:
                sys.exit(f"no text found under {', '.join(CORPUS_ROOTS)}")
    log(f"data: corpus {os.path.basename(path)}: {done >> 20} MiB of text from "
        f"{', '.join(CORPUS_ROOTS)}, sha1 {h.hexdigest()}")
    return h.hexdigest()


def make_real_small(path, count, word):
    """count small files of this machine's real text (its headers and
    documentation, up to 64 KiB each), half of them holding word and half
    not, one with and one without in turn. Where the text runs short of
    either kind, files are taken again from the first; where it has no file
    with the word, the word is added to a line of its own."""
    if os.path.isdir(path):
        shutil.rmtree(path)
    os.makedirs(path)
    w = word.encode()
    kinds = {True: [], False: []}
    want = (count + 1) // 2
    for b in corpus_texts():
        if 0 < len(b) <= 65536 and len(kinds[w in b]) < want:
            kinds[w in b].append(b)
        if all(len(v) >= want for v in kinds.values()):
            break
    if not kinds[False]:
        sys.exit(f"no small text without {word!r} under {', '.join(CORPUS_ROOTS)}")
    if not kinds[True]:
        kinds[True] = [b + b"\n" + w + b"\n" for b in kinds[False]]
    for i in range(count):
        group = kinds[i % 2 == 0]
        with open(os.path.join(path, f"r{i:05d}.txt"), "wb") as f:
            f.write(group[(i // 2) % len(group)])
    log(f"data: {count} real small files in {os.path.basename(path)}, every other one "
        f"holding {word!r}")


def run_gen(args):
    out = subprocess.run([settings.GEN] + args, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"bench_gen {' '.join(args[:3])} failed: {out.stderr.strip()}")
    planted = ", ".join(line.replace("\t", " x") for line in out.stdout.split("\n") if line)
    log(f"data: {args[0]} {os.path.basename(args[1])}: planted {planted}")


def make_lead(main, lead):
    """The big text with LEAD_PREFIX in front of every line but each fourth:
    a context found at the start of most lines."""
    lines = read_bytes(main).split(b"\n")
    prefix = LEAD_PREFIX.encode()
    for i in range(len(lines) - 1):
        if i % 4:
            lines[i] = prefix + lines[i]
    with open(lead, "wb") as f:
        f.write(b"\n".join(lines))
    log(f"data: text {os.path.basename(lead)}: {LEAD_PREFIX!r} before 3 lines in 4")


def data_paths():
    return {
        "main": os.path.join(DATA, "main.txt"),
        "lead": os.path.join(DATA, "lead.txt"),
        "million": os.path.join(DATA, "million.txt"),
        "small": os.path.join(DATA, "small"),
        "realsmall": os.path.join(DATA, "realsmall"),
        "sparse": os.path.join(DATA, "sparse.bin"),
        "log": os.path.join(DATA, "log.txt"),
        "corpus": os.path.join(DATA, "corpus.txt"),
        **{name: os.path.join(DATA, f"{name}.txt") for name in PERIODS},
    }
