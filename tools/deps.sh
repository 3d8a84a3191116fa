#!/usr/bin/env bash
# Installs the Debian packages that some tests need (terminal emulator library,
# tmux, groff, strace, the ACL and xattr tools, the locale sources that a
# Russian UTF-8 locale is built from). As root the missing ones are
# installed; otherwise the one apt-get line to run is printed and the tests
# that need them skip themselves.
set -u
want=(libvterm-dev tmux groff-base man-db dpkg-dev clang libclang-rt-14-dev strace acl attr locales)
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q "${missing[@]}" >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null 2>&1 && apt-get install -y -q "${missing[@]}" >/dev/null 2>&1; } ||
    echo "could not install ${missing[*]}; the tests that need them will skip"
else
  echo "some tests need: sudo apt-get install ${missing[*]}  (they skip until then)"
fi
exit 0
