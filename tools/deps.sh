#!/usr/bin/env bash
# Installs the Debian packages that some tests need (terminal emulator library,
# tmux, groff, strace, the ACL and xattr tools, clang with its runtime for the
# fuzz build, the locale sources that a Russian UTF-8 locale is built from,
# lintian for the package, sd and rpl, which the command-line tests compare
# with, luit, which puts a KOI8-R or CP1251 program on a UTF-8 terminal, and
# the tools that make and mount the file systems of the file-system tests:
# xfs, btrfs, FAT, exFAT and NTFS, the last three through FUSE, and bindfs).
# As root the missing ones are installed; otherwise the one apt-get line to
# run is printed and the tests that need them skip themselves.
set -u
want=(libvterm-dev tmux groff-base man-db dpkg-dev clang strace acl attr locales lintian sd rpl luit
  e2fsprogs xfsprogs btrfs-progs dosfstools fusefat exfatprogs exfat-fuse ntfs-3g bindfs fuse3)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# The major version of the clang++ that the builds will call, or, before
# clang is installed, of the one that the clang package would bring.
clang_major() {
  if command -v clang++ >/dev/null 2>&1; then
    clang++ --version | sed -n '1s/.*version \([0-9][0-9]*\)\..*/\1/p'
  else
    apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1
  fi
}

# The sanitizer and libFuzzer runtime of clang of that major version: its own
# package since clang 14, part of libclang-common before.
clang_runtime() {
  local rt="libclang-rt-$1-dev" common="libclang-common-$1-dev"
  if installed "$rt" || ! apt-cache show "$common" >/dev/null 2>&1 ||
    apt-cache show "$rt" >/dev/null 2>&1; then
    echo "$rt"
  else
    echo "$common"
  fi
}

missing_of() {
  local p
  for p in "$@"; do installed "$p" || echo "$p"; done
}

# install PACKAGES...: as root, installs them (updating the lists once if
# that is what they need).
install() {
  echo "installing: $*"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q "$@" >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null 2>&1 && apt-get install -y -q "$@" >/dev/null 2>&1; } ||
    echo "could not install $*; the tests that need them will skip"
}

mapfile -t missing < <(missing_of "${want[@]}")
if [ "$(id -u)" -eq 0 ]; then
  [ ${#missing[@]} -eq 0 ] || install "${missing[@]}"
  # Asked only now, so that a clang installed above is the one matched.
  major=$(clang_major)
  if [ -n "$major" ]; then
    mapfile -t missing < <(missing_of "$(clang_runtime "$major")")
    [ ${#missing[@]} -eq 0 ] || install "${missing[@]}"
  fi
else
  major=$(clang_major)
  [ -z "$major" ] || mapfile -t -O ${#missing[@]} missing < <(missing_of "$(clang_runtime "$major")")
  [ ${#missing[@]} -eq 0 ] || echo "some tests need: sudo apt-get install ${missing[*]}  (they skip until then)"
fi
exit 0
