"""What the data holds and what is searched in it: the needles planted in
the generated text, the needle shapes kelmith is timed on, the texts made to
defeat a filter, and how a needle is given to the tools and shown."""

import os


# The needles planted in the text (NEEDLE, mean gap in bytes) and the text
# each is replaced by. The needle characters other than those of the 12-byte
# word do not occur in the generated text otherwise.
SPARSE2 = ("#@", 10240, "[]")
WORD12 = ("quartz-flint", 10240, "basalt-slate")
DENSE2 = ("~^", 15, "%")
NEEDLES = {"sparse 2-byte": SPARSE2, "12-byte": WORD12, "dense 2-byte": DENSE2}
# The word replaced in the real small files (half of them hold it), and a
# text that no small file holds, for the calls of a file without an
# occurrence.
REAL_WORD = ("value", "VALUE")
ABSENT = "#no small file holds this#"
# The needle shapes kelmith is timed on: label, needle, the file searched, and
# whether delete mode is timed too. "main" is the big generated text, "lead"
# the same lines, most of them after a prefix; "corpus" is real text of this
# machine (its C headers, manual pages and package documentation), "log" a
# generated service log; "one", "qaz", "qjaz" and "qazqbz" are texts made to defeat a
# searcher's filter. The letters-only needles of "main" are taken from the
# text of the default seed, those of "corpus" from the headers and manuals
# of a Debian system; where they are absent, the run still times the same
# search.
LEAD_PREFIX = "note: "
LOG_STAMP = "the time stamp of the log's middle line, to the tens of seconds"
LINE_NEEDLES = [
    ("sparse 2-byte", SPARSE2[0], "main", True),        # bytes rare in the text, 1 line in 97
    ("12-byte", WORD12[0], "main", True),               # a planted word with a rare '-'
    ("dense 2-byte", DENSE2[0], "main", True),          # 7 times in every line
    ("rare 12-byte", "Myfliuycku A", "main", True),     # 13 lines; a rare last byte
    ("rare 12-byte lower case", "ecocow awuxo", "main", True),  # 28 lines, every byte common
    ("common 2-byte", "ka", "main", True),              # two letters, in 15% of the lines
    ("one byte", "!", "main", True),                    # in 23% of the lines
    ("line start", LEAD_PREFIX, "lead", True),          # at the start of 3 lines in 4
    ("40-byte", "yghnuytoub f ofadynalou ~^ 15566 ~^ iimo", "main", True),  # one line
    ("40-byte absent", "no line holds this needle of forty bytes", "main", True),
    ("real text, rare 4-byte word", "EDOM", "corpus", False),
    ("real text, rare 7-byte word", "mkstemp", "corpus", False),
    ("real text, rare 12-byte word", "pthread_once", "corpus", False),
    ("real text, rare 20-byte word", "PTHREAD_MUTEX_ROBUST", "corpus", False),
    ("real text, rare 40-byte text", "Permission is hereby granted, free of ch", "corpus", False),
    ("real text, common first bytes", "        return", "corpus", False),  # C code's indent
    ("real text, absent 25-byte", "no line holds this needle", "corpus", False),
    ("real text, byte FF", "\xff", "corpus", False),  # no such byte: memchr alone
    ("log, 4-byte word", "OOM!", "log", False),         # 15 lines
    ("log, 7-byte word", "timeout", "log", False),      # 1 line in 2,000
    ("log, 18-byte time stamp", LOG_STAMP, "log", False),  # 10 seconds of lines
    ("one byte repeated, 79-byte needle", "z" * 77 + "az", "one", False),
    ("period qaz, needle qbz", "qbz", "qaz", False),
    ("period qjaz, 52-byte needle", "qj" + "a" * 49 + "z", "qjaz", False),
    # Seven qaz and a qbz: every place is a partial match of 21 bytes or less.
    ("period qaz x7 + qbz, 24-byte needle qaz x8", "qaz" * 8, "qazqbz", False),
    ("period qaz x7 + qbz, 78-byte needle qaz x26", "qaz" * 26, "qazqbz", False),
]
# The texts made to defeat a filter: 64 MiB each of lines repeating a period,
# 200 bytes long with their LF unless a length is given.
PERIODS = {"one": "z", "qaz": "qaz", "qjaz": "qjaz", "qazqbz": ("qaz" * 7 + "qbz", 240)}
PERIOD_MB = 64
# Needles planted in the log, at their mean gap in bytes.
LOG_NEEDLES = [("OOM!", 20_000_000), ("timeout", 200_000)]
# Where the real text comes from: every file of these trees that is text,
# gzip-compressed ones unpacked, in the order of their paths.
CORPUS_ROOTS = ["/usr/include", "/usr/share/man", "/usr/share/doc"]
MILLION = 1_000_000
GEN_VERSION = "3"  # bump when bench_gen's output or the real small files change


def needle_bytes(ctx):
    """A needle of the table as the bytes given to the tools (\\xNN for a byte)."""
    return ctx.encode("latin-1").decode("unicode_escape").encode("latin-1")


def needle_shown(ctx):
    """A needle for the report: long ones shortened, odd bytes as \\xNN."""
    b = needle_bytes(ctx)
    text = "".join(chr(c) if 32 <= c < 127 else f"\\x{c:02x}" for c in b)
    if len(text) > 40:
        text = f"{text[:6]}…{text[-6:]} ({len(b)} bytes)"
    return text


def log_stamp(path):
    """The first 18 bytes of the log's middle line: a time stamp to the tens of seconds."""
    with open(path, "rb") as f:
        f.seek(os.path.getsize(path) // 2)
        f.readline()
        return f.readline()[:18].decode("latin-1")


def valid_utf8(b):
    try:
        b.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False
