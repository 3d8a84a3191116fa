#!/bin/sh
# Keeps the list of files that `make install` wrote, so that `make uninstall`
# removes exactly those files and nothing else.
#
#   installed_files.sh add MANIFEST RECORD [DESTDIR]
#       adds the files of a CMake install manifest (paths without DESTDIR) to
#       RECORD, each as the full path it was written to (DESTDIR in front).
#   installed_files.sh remove RECORD [DESTDIR]
#       removes the recorded files (only those under DESTDIR when it is given)
#       and drops them from RECORD; directories are left in place.
set -eu

usage() {
  echo "usage: $0 add MANIFEST RECORD [DESTDIR] | remove RECORD [DESTDIR]" >&2
  exit 2
}

# DESTDIR as an absolute path without a trailing slash, so the record stays
# valid whatever directory uninstall runs from; empty stays empty.
absolute_dir() {
  if [ -n "$1" ]; then (cd "$1" && pwd -P); fi
}

[ $# -ge 2 ] || usage
action=$1
case $action in
add)
  [ $# -ge 3 ] || usage
  manifest=$2 record=$3 destdir=$(absolute_dir "${4:-}")
  [ -f "$manifest" ] || { echo "$0: no install manifest $manifest" >&2; exit 1; }
  new="$record.new.$$"
  {
    [ ! -f "$record" ] || cat "$record"
    # The manifest's last line has no line end.
    while IFS= read -r f || [ -n "$f" ]; do
      [ -n "$f" ] || continue
      case $destdir$f in
      /*) printf '%s%s\n' "$destdir" "$f" ;;
      *) printf '%s/%s\n' "$(pwd -P)" "$f" ;;  # a relative prefix
      esac
    done <"$manifest"
  } | awk '!seen[$0]++' >"$new"
  mv -f "$new" "$record"
  ;;
remove)
  record=$2
  if [ ! -f "$record" ]; then
    echo "nothing recorded as installed"
    exit 0
  fi
  destdir=""
  if [ -n "${3:-}" ]; then
    destdir=$(absolute_dir "$3") || { echo "nothing installed under $3"; exit 0; }
  fi
  kept="$record.kept.$$"
  : >"$kept"
  while IFS= read -r f || [ -n "$f" ]; do
    [ -n "$f" ] || continue
    case $f in
    "$destdir"/*)
      if [ -e "$f" ] || [ -L "$f" ]; then
        rm -f -- "$f"
        echo "removed $f"
      fi
      ;;
    *) printf '%s\n' "$f" >>"$kept" ;;
    esac
  done <"$record"
  if [ -s "$kept" ]; then mv -f "$kept" "$record"; else rm -f -- "$kept" "$record"; fi
  ;;
*) usage ;;
esac
