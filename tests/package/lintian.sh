#!/bin/sh
# Builds the Debian package of a built tree with CPack and has lintian check
# it: no error and no warning (its notes are shown, they do not fail).
#   lintian.sh CPACK BUILD_DIR
set -u
cpack=$1 build=$2

if ! command -v lintian >/dev/null 2>&1; then
  echo "lintian is not installed (apt-get install lintian); skipping"
  exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; echo "FAIL: cpack failed"; exit 1; }
set -- "$tmp"/pkg/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL: expected one .deb, found: $*"; exit 1; }

# Overrides are not read: the package ships none, and none may hide a tag.
lintian --fail-on error,warning --no-override --display-info "$1" 2>"$tmp/lintian.err"
rc=$?
# Running as root earns a remark on standard error, which is no finding.
grep -v 'running with root privileges' "$tmp/lintian.err"
if [ $rc -ne 0 ]; then
  echo "FAIL: lintian found errors or warnings in $(basename "$1") (exit $rc)"
  exit 1
fi
echo "lintian: no error and no warning in $(basename "$1")"
