#!/bin/sh
# `cmake --install` into a DESTDIR: exactly the expected files, under the prefix only, the
# programs executable; then the installed programs run from there and find their help files in
# the installation's data directory.
#
#   destdir_test.sh <build dir> <source dir> <install prefix> <version> <toss_netmaker>
set -eu
build=$1
source=$2
prefix=$3
version=$4
netmaker=$5

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tambrl-destdir.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
dest=$tmp/root

DESTDIR=$dest cmake --install "$build" >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; fail "cmake --install failed"; }

{
  for file in bin/tambrl bin/tbsetup bin/tambrl-repack-zip \
    share/tambrl/help.txt share/tambrl/tbsetup.hlp \
    share/man/man1/tambrl.1 share/man/man1/tbsetup.1 \
    share/doc/tambrl/README.md share/doc/tambrl/linux-packers.md \
    share/doc/tambrl/examples/tambrl.crontab share/doc/tambrl/examples/tambrl.service \
    share/doc/tambrl/examples/tambrl.timer; do
    echo ".$prefix/$file"
  done
  [ ! -f "$source/docs/binkd.md" ] || echo ".$prefix/share/doc/tambrl/binkd.md"
} | sort >"$tmp/expected"
(cd "$dest" && find . ! -type d | sort) >"$tmp/installed"
diff -u "$tmp/expected" "$tmp/installed" >&2 || fail "the installation differs from the expected files (- expected, + installed)"

for program in tambrl tbsetup tambrl-repack-zip; do
  [ -x "$dest$prefix/bin/$program" ] || fail "$program is not executable"
done
# The help files are installed byte for byte (code page 437, line ends as in the tree).
cmp "$source/docs/tbsetup.hlp" "$dest$prefix/share/tambrl/tbsetup.hlp" || fail "tbsetup.hlp changed"
cmp "$source/docs/help.txt" "$dest$prefix/share/tambrl/help.txt" || fail "help.txt changed"

sh "$source/tests/install/installed_programs.sh" "$dest$prefix/bin" "$netmaker" "$version"
