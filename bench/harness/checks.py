"""Whether an output is what the workload must produce: digests of files and
directories, the lines a search must move and keep, a source left untouched,
and the case-blind lookup of the names zorvane writes."""

import hashlib
import os


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def file_digest(path):
    h = hashlib.sha1()
    with open(path, "rb") as f:
        while chunk := f.read(1 << 20):
            h.update(chunk)
    return h.hexdigest()


def dir_files(path):
    """Names in a directory, by lower-case name (zorvane's names are case-blind)."""
    return {name.lower(): name for name in os.listdir(path)}


def dir_digest(path):
    h = hashlib.sha1()
    names = dir_files(path)
    for low in sorted(names):
        h.update(low.encode() + b"\0")
        with open(os.path.join(path, names[low]), "rb") as f:
            h.update(f.read())
        h.update(b"\0")
    return h.hexdigest()


def find_ci(directory, name):
    """The path of name in directory, whatever its case; None when absent."""
    real = dir_files(directory).get(name.lower())
    return os.path.join(directory, real) if real else None


def moved_and_kept(data, ctx):
    """The lines (LF-separated, each with its terminator) with and without ctx."""
    lines = data.split(b"\n")
    last = lines.pop()
    moved = [line for line in lines if ctx in line]
    kept = [line for line in lines if ctx not in line]
    moved_b = b"\n".join(moved) + (b"\n" if moved else b"")
    kept_b = b"\n".join(kept) + (b"\n" if kept else b"")
    if last:  # a last line without terminator stays without one
        if ctx in last:
            moved_b += last
        else:
            kept_b += last
    return moved_b, kept_b, len(moved) + (1 if last and ctx in last else 0)


def sha1(b):
    return hashlib.sha1(b).hexdigest()


def check_digest(path, want, what):
    if path is None or not os.path.exists(path):
        return f"{what}: missing"
    got = file_digest(path)
    return None if got == want else f"{what}: differs from the expected bytes"


_digests = {}


def untouched(path, original):
    """None when path is still the original file, unchanged; else what changed."""
    try:
        a, b = os.stat(path), os.stat(original)
    except FileNotFoundError:
        return "source removed"
    if (a.st_ino, a.st_size, a.st_mtime_ns) != (b.st_ino, b.st_size, b.st_mtime_ns):
        return "source changed"
    return None


def file_digest_cached(path):
    st = os.stat(path)
    key = (path, st.st_size, st.st_mtime_ns)
    if key not in _digests:
        _digests[key] = file_digest(path)
    return _digests[key]
