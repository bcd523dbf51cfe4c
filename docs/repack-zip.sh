#!/bin/sh
# Repack program for Linux: turns an incoming archive into a zip archive of the same name with
# the target extension, and removes the original. Installed as tambrl-repack-zip; configure it as
# the repack command:
#
#     tambrl-repack-zip $ARCHIVE$ $DESTEXT$
#
# Its exit codes follow the default repack error table:
#   1 file not found, 2 no matching archive type, 3 target type already exists,
#   4 not enough disk space (no temporary directory), 6 unpack error, 7 pack error,
#   12 rename error.
set -u
[ $# -eq 2 ] || exit 2
src=$1
ext=$2
[ -f "$src" ] || exit 1
case "$ext" in
  zip | ZIP) ;;
  *) exit 2 ;;
esac
dir=$(dirname -- "$src")
base=$(basename -- "$src")
stem=${base%.*}
dest="$dir/$stem.$ext"
case "$base" in
  *.zip | *.ZIP) exit 3 ;;
esac
tmp=$(mktemp -d) || exit 4
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/in" || exit 4
# The unpackers used here refuse names that would land outside the target directory.
case "$base" in
  *.tar | *.TAR) tar -xf "$src" -C "$tmp/in" || exit 6 ;;
  *.tgz | *.TGZ | *.tar.gz) tar -xzf "$src" -C "$tmp/in" || exit 6 ;;
  *.7z | *.7Z) 7z x -y -o"$tmp/in" "$src" >/dev/null || exit 6 ;;
  *.arj | *.ARJ) arj x -y "$src" "$tmp/in/" >/dev/null || exit 6 ;;
  *.lzh | *.LZH | *.lha | *.LHA) (cd "$tmp/in" && lha xq "$src") || exit 6 ;;
  *) exit 2 ;;
esac
(cd "$tmp/in" && zip -qr "$tmp/out.zip" .) || exit 7
mv -f "$tmp/out.zip" "$dest" || exit 12
rm -f -- "$src"
exit 0
