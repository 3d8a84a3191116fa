#!/usr/bin/env python3
"""Runs the zorvane examples that the README, the manual page and --help show.

A README block or a manual page display whose lines start with "$ " is a
transcript: each command runs in bash, in a fresh directory holding the files
the text describes, and what it prints must be the lines under it. The
examples of --help must run and end with status 0.

    examples.py BIN_DIR README MANPAGE
"""
import os
import re
import subprocess
import sys
import tempfile

FIXTURE = {
    "notes.txt": b"The cat sat on the mat.\r\nA cat is a cat.\r\n",
    "site.conf": b"url http://a\n",
}


def transcripts_of_readme(text):
    blocks, inside, block = [], False, []
    for line in text.splitlines():
        if line.startswith("```"):
            if inside and any(l.startswith("$ ") for l in block):
                blocks.append(block)
            inside, block = not inside, []
        elif inside:
            block.append(line)
    return blocks


def unescape_roff(line):
    for escape, text in (("\\(aq", "'"), ("\\-", "-"), ("\\e", "\\"), ("\\&", "")):
        line = line.replace(escape, text)
    return line


def transcripts_of_manpage(text):
    blocks, inside, block = [], False, []
    for line in text.splitlines():
        if line == ".nf":
            inside, block = True, []
        elif line == ".fi":
            if any(l.startswith("$ ") for l in block):
                blocks.append(block)
            inside = False
        elif inside:
            block.append(unescape_roff(line))
    return blocks


def fresh_directory():
    d = tempfile.mkdtemp(prefix="zk_examples_")
    for name, content in FIXTURE.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(content)
    return d


def run(command, cwd, env):
    r = subprocess.run(["bash", "-c", command], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return r.returncode, r.stdout.decode("utf-8", "replace").replace("\r", "")


def check_transcript(where, block, env):
    """The problems of one transcript, as lines."""
    problems = []
    cwd = fresh_directory()
    steps = []  # (command, expected lines)
    for line in block:
        if line.startswith("$ "):
            steps.append((line[2:], []))
        elif steps:
            steps[-1][1].append(line)
    for command, expected in steps:
        _, out = run(command, cwd, env)
        want = "".join(l + "\n" for l in expected)
        if out != want:
            problems.append("%s: `%s` printed\n%s\ninstead of\n%s" % (where, command, out, want))
    return problems


def help_examples(help_text):
    lines = help_text.splitlines()
    if "Examples:" not in lines:
        return []
    examples = []
    for line in lines[lines.index("Examples:") + 1:]:
        if not line.startswith("  "):
            break
        examples.append(re.split(r" {3,}", line.strip())[0])
    return examples


def main():
    bin_dir, readme, manpage = (os.path.abspath(a) for a in sys.argv[1:4])
    env = dict(os.environ)
    env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
    env["LC_ALL"] = "C.UTF-8"
    problems, count = [], 0
    with open(readme, encoding="utf-8") as f:
        for block in transcripts_of_readme(f.read()):
            if any(l.startswith("$ zorvane") or "exec zorvane" in l for l in block):
                count += 1
                problems += check_transcript("README", block, env)
    with open(manpage, encoding="utf-8") as f:
        for block in transcripts_of_manpage(f.read()):
            count += 1
            problems += check_transcript(os.path.basename(manpage), block, env)
    _, help_text = run("zorvane --help", fresh_directory(), env)
    for command in help_examples(help_text):
        count += 1
        code, out = run(command, fresh_directory(), env)
        if code != 0 or "not find" in out:
            problems.append("--help: `%s` ended with %d:\n%s" % (command, code, out))
    if count == 0:
        problems.append("no example found")
    for p in problems:
        print("FAIL: " + p)
    print("%d examples, %d failed" % (count, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
