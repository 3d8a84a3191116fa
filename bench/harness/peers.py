"""The tools timed: our two programs (built, and not the placeholder) and
the peers beside them (found, installed with apt-get when missing and root,
their versions), and how a find-and-replace is spelled for sed and perl."""

import os
import re
import shutil
import subprocess
import sys

from . import settings
from .settings import C_ENV, TIME, log


# Peers and the Debian packages they come in; installed when missing and root.
PEER_PACKAGES = {"sd": "sd", "rpl": "rpl", "rg": "ripgrep", "strace": "strace", TIME: "time"}


def ensure_peers(install):
    missing = [pkg for tool, pkg in PEER_PACKAGES.items() if not shutil.which(tool)]
    if missing and install and os.geteuid() == 0:
        log(f"installing missing peers: {' '.join(missing)}")
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        cmd = ["apt-get", "install", "-y", "-q"] + missing
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        if subprocess.run(cmd, **quiet).returncode != 0:
            subprocess.run(["apt-get", "update", "-q"], **quiet)
            if subprocess.run(cmd, **quiet).returncode != 0:
                log(f"could not install {' '.join(missing)}; going on without them")
    elif missing:
        log(f"not installed (apt-get install {' '.join(missing)}): going on without them")
    found = {tool: shutil.which(tool) for tool in ["sed", "perl", "grep", "sd", "rpl", "rg", "strace"]}
    return {t: p for t, p in found.items() if p}


def tool_version(path):
    for flag in ("--version", "-V"):
        try:
            out = subprocess.run([path, flag], capture_output=True, text=True, timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            continue
        text = (out.stdout or out.stderr).strip()
        for line in text.splitlines():
            if line.strip():
                return line.strip()
    return "?"


def check_programs():
    """Stops with a message when a program is missing or still a placeholder."""
    for prog in (settings.ZORVANE, settings.KELMITH, settings.GEN, settings.COPY, settings.LOOP):
        if not os.access(prog, os.X_OK):
            sys.exit(f"{prog} is not built: run 'make bench' (or build the default preset)")
    for prog in (settings.ZORVANE, settings.KELMITH):
        out = subprocess.run([prog], stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
        if b"not built yet" in out.stdout + out.stderr:
            sys.exit(f"{os.path.basename(prog)} is still the placeholder: nothing to measure yet")


def sed_literal(s):
    return re.sub(r"([\\.*\[\]^$/])", r"\\\1", s)


def sed_replacement(s):
    return re.sub(r"([\\&/])", r"\\\1", s).replace("\n", "\\n")


def sed_script(find, repl):
    return f"s/{sed_literal(find)}/{sed_replacement(repl)}/g"


PERL_SCRIPT = r"s/\Q$ENV{ZK_FIND}\E/$ENV{ZK_REPL}/g"


def perl_env(find, repl):
    return dict(C_ENV, ZK_FIND=find, ZK_REPL=repl)
