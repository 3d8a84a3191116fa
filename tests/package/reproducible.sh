#!/bin/sh
# Copies the source tree (the files git knows, as they are now) to two
# temporary paths of different lengths, builds the two programs in each the
# way the presets do (a build directory inside the tree), and fails unless
# the stripped programs are byte for byte the same and no path of either
# copy is found in them. Only the programs are built, not the tests.
#   reproducible.sh CMAKE GENERATOR CXX BUILD_TYPE STRIP SOURCE_DIR
set -u
cmake=$1 generator=$2 cxx=$3 build_type=$4 strip=$5 src=$6

if ! command -v git >/dev/null 2>&1 || ! git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "the source is not a git checkout; skipping"
  exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# copy_tree DEST: the tracked and the new (not ignored) files, with their
# content in the working tree; files deleted there are left out.
copy_tree() {
  mkdir -p "$1"
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f do if [ -e "$f" ] || [ -L "$f" ]; then printf "%s\0" "$f"; fi; done' sh |
    tar --null -T - -cf -) | tar -xf - -C "$1" || fail "copying the tree to $1 failed"
}

# build DIR: configures and builds zorvane and kelmith in DIR/build, with
# its output in DIR.log.
build() {
  { "$cmake" -S "$1" -B "$1/build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE="$build_type" -DZK_TESTS=OFF &&
    "$cmake" --build "$1/build" -j 4 --target zorvane kelmith; } >"$1.log" 2>&1
}

# The two builds run side by side.
a="$tmp/a" b="$tmp/checkout-at-a-longer-path"
copy_tree "$a"
copy_tree "$b"
build "$a" &
pid_a=$!
build "$b" || { wait $pid_a; cat "$b.log"; fail "building in $b failed"; }
wait $pid_a || { cat "$a.log"; fail "building in $a failed"; }

for prog in replacer/zorvane linemover/kelmith; do
  for d in "$a" "$b"; do
    if grep -q -a -F "$d" "$d/build/$prog"; then
      fail "$prog built in $d holds that path: $(strings "$d/build/$prog" | grep -F "$d" | head -5)"
    fi
  done
  "$strip" -o "$tmp/a.out" "$a/build/$prog" || fail "strip $prog failed"
  "$strip" -o "$tmp/b.out" "$b/build/$prog" || fail "strip $prog failed"
  cmp -s "$tmp/a.out" "$tmp/b.out" || fail "$prog differs between the two checkouts:
$(cmp -l "$tmp/a.out" "$tmp/b.out" | head -5)"
done
echo "reproducible: both programs are the same from $a and $b"
