#!/bin/sh
# Builds the Debian package of a built tree with CPack, checks its control
# fields and contents, unpacks it into a temporary root with dpkg-deb -x and
# runs both programs from there.
#   deb.sh CPACK BUILD_DIR VERSION
set -u
cpack=$1 build=$2 version=$3

if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "dpkg-deb is not installed; skipping"
  exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# make_package OUT_DIR [CPACK OPTIONS...]: sets deb to the one package built.
make_package() {
  out=$1
  shift
  "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$out" "$@" >"$out.log" 2>&1 ||
    { cat "$out.log"; fail "cpack failed"; }
  set -- "$out"/*.deb
  if [ $# -ne 1 ] || [ ! -f "$1" ]; then fail "expected one .deb in $out, found: $*"; fi
  deb=$1
}

field() {
  dpkg-deb -f "$deb" "$1"
}

# The package that a shared library comes from, for the libraries a C++
# program on Debian needs; others are asked of dpkg.
owner_of() {
  case $1 in
  libc.so.6 | libm.so.6 | ld-linux*.so.*) echo libc6 ;;
  libstdc++.so.6) echo libstdc++6 ;;
  libgcc_s.so.1) echo libgcc-s1 ;;
  *)
    path=$(ldd "$2" | awk -v lib="$1" '$1 == lib && $2 == "=>" { print $3 }')
    [ -n "$path" ] || fail "ldd does not find $1 of $2"
    # With a merged /usr the file may be registered under either spelling.
    for p in "$path" "${path#/usr}" "/usr$path"; do
      dpkg-query -S "$p" 2>/dev/null | sed -n '1s/[:,].*//p' | grep . && break
    done
    ;;
  esac
}

check_package() {
  [ "$(field Package)" = zorvane ] || fail "Package: $(field Package)"
  [ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
  [ "$(field Section)" = utils ] || fail "Section: $(field Section)"
  field Maintainer | grep -q '^[^<]*[^ <][^<]* <[^>@]*@[^>]*>$' || fail "Maintainer: $(field Maintainer)"
  if command -v dpkg >/dev/null 2>&1; then
    [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
  fi

  files=$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { print $6 }' | LC_ALL=C sort)
  expected=$(printf '%s\n' ./usr/bin/kelmith ./usr/bin/zorvane ./usr/share/doc/zorvane/copyright \
    ./usr/share/doc/zorvane/changelog.gz ./usr/share/man/man1/kelmith.1.gz \
    ./usr/share/man/man1/zorvane.1.gz | LC_ALL=C sort)
  [ "$files" = "$expected" ] || fail "package files:
$files
expected:
$expected"

  root="$deb.root"
  dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
  for prog in zorvane kelmith; do
    [ -x "$root/usr/bin/$prog" ] || fail "usr/bin/$prog is not executable"
    gzip -dc "$root/usr/share/man/man1/$prog.1.gz" | grep -q '^\.TH ' ||
      fail "$prog.1.gz holds no manual page"
  done
  grep -q '^Copyright:' "$root/usr/share/doc/zorvane/copyright" || fail "copyright file has no Copyright field"
  # The changelog's latest entry is the package's version.
  top=$(gzip -dc "$root/usr/share/doc/zorvane/changelog.gz" | head -n 1)
  case $top in
  "zorvane ($version) "*) ;;
  *) fail "the changelog starts with \"$top\", the package is $version" ;;
  esac

  # Every shared library the programs load directly must come from a package
  # named in Depends.
  depends=$(field Depends)
  [ -n "$depends" ] || fail "no Depends field"
  if command -v readelf >/dev/null 2>&1; then
    for prog in zorvane kelmith; do
      for lib in $(readelf -d "$root/usr/bin/$prog" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        pkg=$(owner_of "$lib" "$root/usr/bin/$prog")
        [ -n "$pkg" ] || fail "no package owns $lib"
        echo "$depends" | tr ',' '\n' | grep -q "^ *$pkg\(:[a-z0-9]*\)\?\( *(>= [^)]*)\)\? *\$" ||
          fail "Depends ($depends) lacks $pkg for $lib of $prog"
      done
    done
  fi

  # Run both programs from the unpacked root, away from the build tree.
  run="$deb.run"
  mkdir -p "$run"
  (cd "$run" && "$root/usr/bin/kelmith" </dev/null >"$tmp/kelmith.out" 2>&1)
  rc=$?
  # A wrong call: exit status 2, the usage on standard error.
  [ $rc -eq 2 ] || fail "kelmith without arguments ended with $rc: $(cat "$tmp/kelmith.out")"
  if ! grep -q 'not built yet' "$tmp/kelmith.out"; then
    grep -q -F '      kelmith sourse_file [m] "context"' "$tmp/kelmith.out" ||
      fail "kelmith without arguments did not print its usage: $(cat "$tmp/kelmith.out")"
  fi
  (cd "$run" && "$root/usr/bin/zorvane" </dev/null >"$tmp/zorvane.out" 2>&1)
  rc=$?
  [ $rc -eq 0 ] || fail "zorvane with no input ended with $rc: $(cat "$tmp/zorvane.out")"
  if ! grep -q 'not built yet' "$tmp/zorvane.out"; then
    # Its output is no terminal, so it refuses to start.
    grep -q -F 'Screen mode 2, 3 or 7 expected' "$tmp/zorvane.out" ||
      fail "zorvane without a terminal: $(cat "$tmp/zorvane.out")"
  fi
  # The programs tell the package's version.
  for prog in zorvane kelmith; do
    said=$("$root/usr/bin/$prog" --version </dev/null 2>&1)
    [ "$said" = "$prog $version" ] || fail "$prog --version says \"$said\", the package is $version"
  done
  [ -z "$(ls -A "$run")" ] || fail "the programs left files behind: $(ls -A "$run")"
}

make_package "$tmp/pkg"
check_package
echo "package as configured: ok ($(field Depends))"

# Without dpkg-shlibdeps the dependencies are worked out another way; build the
# package that way too when the configured one used it.
if grep -q 'set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS "ON")' "$build/CPackConfig.cmake"; then
  make_package "$tmp/pkg-fallback" -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF
  grep -q 'Depends:' "$tmp/pkg-fallback.log" || fail "the fallback was not used: $(cat "$tmp/pkg-fallback.log")"
  check_package
  echo "package without dpkg-shlibdeps: ok ($(field Depends))"
fi
