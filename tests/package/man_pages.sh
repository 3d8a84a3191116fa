#!/bin/sh
# Renders each manual page given and fails on any warning of the formatter,
# when one of the sections a reader looks for is missing, or when its title
# line names another version than the package's.
#   man_pages.sh VERSION PAGE...
set -u
version=$1
shift

if ! command -v groff >/dev/null 2>&1; then
  echo "groff is not installed (apt-get install groff-base); skipping"
  exit 77
fi

status=0
for page in "$@"; do
  if [ ! -f "$page" ]; then
    echo "FAIL: no manual page $page"
    status=1
    continue
  fi
  if ! warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1) || [ -n "$warnings" ]; then
    echo "FAIL: groff warns about $page:"
    echo "$warnings"
    status=1
  fi
  if command -v man >/dev/null 2>&1; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
      echo "FAIL: man warns about $page:"
      echo "$warnings"
      status=1
    fi
  fi
  # Every DOS error code the programs can show has its Linux causes.
  for code in 2 3 5 14 15 150 152 156 162; do
    if ! sed -n '/^\.SH "DOS ERROR CODES"$/,/^\.SH /p' "$page" | grep -q -x "\.B $code"; then
      echo "FAIL: $page does not explain DOS error $code"
      status=1
    fi
  done
  name=$(basename "$page" .1)
  if ! head -n 1 "$page" | grep -q -F "\"$name $version\""; then
    echo "FAIL: $page is not titled as $name $version: $(head -n 1 "$page")"
    status=1
  fi
  for section in NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" EXAMPLES NOTES; do
    if ! grep -q -e "^\.SH $section\$" -e "^\.SH \"$section\"\$" "$page"; then
      echo "FAIL: $page has no section $section"
      status=1
    fi
  done
done
exit $status
