#!/bin/sh
# Installs the built tree into temporary DESTDIRs the way `make install` does,
# checks that exactly the two programs and their manual pages arrive, then
# removes them through the install record the way `make uninstall` does.
# The programs arrive stripped, as the package has them.
#   install_uninstall.sh CMAKE BUILD_DIR SOURCE_DIR STRIP
set -u
cmake=$1 build=$2 src=$3 strip=$4
record_tool="$src/tools/installed_files.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# install_into DESTDIR PREFIX: install, then record what was written.
install_into() {
  DESTDIR="$1" "$cmake" --install "$build" --prefix "$2" --strip >"$tmp/log" 2>&1 ||
    { cat "$tmp/log"; fail "cmake --install with prefix $2 failed"; }
  cp "$build/install_manifest.txt" "$tmp/manifest" || fail "no install manifest"
  sh "$record_tool" add "$tmp/manifest" "$tmp/record" "$1" || fail "recording the install failed"
}

# files_under DIR: the regular files below DIR, relative, sorted.
files_under() {
  (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

# expect_installed ROOT PREFIX: exactly the four files, the right contents.
expect_installed() {
  root=$1 p=${2#/}
  expected=$(printf '%s\n' "$p/bin/kelmith" "$p/bin/zorvane" \
    "$p/share/man/man1/kelmith.1" "$p/share/man/man1/zorvane.1" | LC_ALL=C sort)
  actual=$(files_under "$root")
  [ "$actual" = "$expected" ] || fail "installed under $root:
$actual
expected:
$expected"
  for prog in zorvane kelmith; do
    [ -x "$root/$p/bin/$prog" ] || fail "$p/bin/$prog is not executable"
    cmp -s "$src/man/$prog.1" "$root/$p/share/man/man1/$prog.1" || fail "$prog.1 differs from the source"
  done
  cmp -s "$tmp/zorvane" "$root/$p/bin/zorvane" || fail "zorvane differs from the built one, stripped"
  cmp -s "$tmp/kelmith" "$root/$p/bin/kelmith" || fail "kelmith differs from the built one, stripped"
}

for b in replacer/zorvane linemover/kelmith; do
  [ -x "$build/$b" ] || fail "not built: $build/$b"
  "$strip" -o "$tmp/${b#*/}" "$build/$b" || fail "strip $b failed"
  cmp -s "$tmp/${b#*/}" "$build/$b" && fail "$b has nothing to strip: the test would not see an unstripped install"
done

a="$tmp/a" b="$tmp/b"
mkdir -p "$a" "$b"
install_into "$a" /usr
expect_installed "$a" /usr
install_into "$b" /opt/zk
expect_installed "$b" /opt/zk
# Installing the same tree again records each file once.
install_into "$a" /usr
[ "$(wc -l <"$tmp/record")" -eq 8 ] || fail "record after three installs:
$(cat "$tmp/record")"

# A file that the install did not write must survive the uninstall.
: >"$a/usr/bin/other"

# Uninstall of one DESTDIR: its four files go, everything else stays.
sh "$record_tool" remove "$tmp/record" "$a" >"$tmp/log" || fail "uninstall from $a failed"
[ "$(files_under "$a")" = "usr/bin/other" ] || fail "left under $a after uninstall:
$(files_under "$a")"
[ -d "$a/usr/share/man/man1" ] || fail "uninstall removed a directory"
expect_installed "$b" /opt/zk
b_real=$(cd "$b" && pwd -P)
if [ "$(grep -c -F "$b_real/" "$tmp/record")" -ne 4 ] || [ "$(wc -l <"$tmp/record")" -ne 4 ]; then
  fail "record after removing $a:
$(cat "$tmp/record")"
fi

# Uninstall without DESTDIR: the rest goes, and the record with it.
sh "$record_tool" remove "$tmp/record" "" >"$tmp/log" || fail "uninstall failed"
[ -z "$(files_under "$b")" ] || fail "left under $b after uninstall:
$(files_under "$b")"
[ ! -e "$tmp/record" ] || fail "the record outlived the uninstall"
[ "$(sh "$record_tool" remove "$tmp/record" "")" = "nothing recorded as installed" ] ||
  fail "a second uninstall should find nothing to do"
echo "install and uninstall: ok"
