#!/bin/sh
# Tells what a ctest run did not run: how many tests were skipped and why
# (each reason once, with the tests it stopped), and which are disabled.
# Reads the JUnit file that `ctest --output-junit FILE` wrote. The reason of
# a GoogleTest case is the message of its GTEST_SKIP, that of a script test
# the last line it printed before it exited with its skip code.
#   skipped_tests.sh JUNIT_FILE
set -u
if [ ! -r "$1" ]; then
  echo "skipped tests: no results in $1"
  exit 0
fi
awk '
function unescape(s) {
  gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
  gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
  return s
}
function attr(line, key,   m) {
  if (match(line, key "=\"[^\"]*\"") == 0) return ""
  m = substr(line, RSTART + length(key) + 2, RLENGTH - length(key) - 3)
  return unescape(m)
}
/<testcase / {
  name = attr($0, "name"); status = attr($0, "status")
  why = ""; last = ""; mark = ""; next_is_why = 0; out = 0
  next
}
/<skipped / { mark = attr($0, "message"); next }
/<system-out>/ { out = 1; sub(/.*<system-out>/, "") }
out {
  line = $0
  ended = sub(/<\/system-out>.*/, "", line)
  line = unescape(line)
  if (next_is_why) { if (line !~ /^\[  SKIPPED \]/) why = line; next_is_why = 0 }
  if (line ~ /: Skipped$/ && why == "") next_is_why = 1
  if (line ~ /[^ \t]/) last = line
  if (ended) out = 0
}
/<\/testcase>/ {
  if (status == "notrun") {
    reason = why != "" ? why : (last != "" && last !~ /^\[/ ? last : mark)
    if (reason == "") reason = "no reason given"
    if (!(reason in count)) order[++reasons] = reason
    count[reason]++
    names[reason] = names[reason] (count[reason] > 1 ? ", " : "") name
    skipped++
  } else if (status == "disabled") {
    disabled = disabled (disabled != "" ? ", " : "") name
    ndisabled++
  }
}
END {
  if (skipped == 0) print "skipped tests: none"
  else {
    print "skipped tests: " skipped
    for (i = 1; i <= reasons; i++)
      print "  " order[i] " (" count[order[i]] "): " names[order[i]]
  }
  if (ndisabled > 0) print "disabled tests: " ndisabled " (" disabled ")"
}
' "$1"
