#!/bin/sh
# Fails when a program names a piece of the test seams: in its symbols (as
# nm lists them, mangled and demangled) or anywhere in its bytes (strings,
# debug information included). The seams are linked into tests and fuzzers
# only. A test program built from the same libraries must name them, so that
# a look that finds nothing cannot pass for a clean one.
#   shipped_symbols.sh NM TEST_PROGRAM PROGRAM...
set -u
nm=$1 probe=$2
shift 2

if ! command -v "$nm" >/dev/null 2>&1 || ! command -v strings >/dev/null 2>&1; then
  echo "nm or strings is not installed (apt-get install binutils); skipping"
  exit 77
fi

# The fault plan and its questions, the heap figure, the counters of the name
# layer, the resets of kept state, the halt that throws, the controls of
# platform/testing and the terminal backend they put in place.
seams='faultSeam FaultSeam FaultPlan TakeFault TakeShortWrite noAnonymousFiles heapBudget
NameTableListings DirectoryLookups ResetReplacerState DropKeptNames
setChosenByTest haltThrows HaltByThrowing InjectFault InjectShortWrite ClearFaults
RefuseAnonymousFiles SetHeapBudget ForgetNameTables UseHostCharset InstallFakeTerminal
InstallTerminalBackend'
# Made by the tests of the replacer only (the portable search alone).
tests_only='BasicFinder<false>'
# The names a program's forms of the same calls have.
shipped='EnterService HostAlloc LargestFreeBlock AddExitProc RunExitProcs Halt'

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0

# look FILE: its symbols and strings, one file each.
look() {
  { "$nm" "$1" && "$nm" -C "$1"; } >"$tmp/symbols" 2>"$tmp/nm.err" || {
    echo "FAIL: nm cannot read $1: $(cat "$tmp/nm.err")"
    status=1
  }
  strings -a "$1" >"$tmp/strings"
}

look "$probe"
for name in $seams; do
  # A field has no symbol, and no string without debug information.
  [ $name = noAnonymousFiles ] && continue
  grep -q "$name" "$tmp/symbols" "$tmp/strings" ||
    { echo "FAIL: the test program $probe does not name $name: the look is broken"; status=1; }
done

for program in "$@"; do
  look "$program"
  for name in $shipped; do
    grep -q "$name" "$tmp/symbols" ||
      { echo "FAIL: $program has no symbol $name: is it stripped?"; status=1; }
  done
  for name in $seams $tests_only; do
    if grep -q "$name" "$tmp/symbols"; then
      echo "FAIL: $program has a symbol of $name:"
      grep "$name" "$tmp/symbols" | head -5
      status=1
    elif grep -q "$name" "$tmp/strings"; then
      echo "FAIL: $program names $name"
      status=1
    fi
  done
done
[ $status = 0 ] && echo "no test seam in $*"
exit $status
