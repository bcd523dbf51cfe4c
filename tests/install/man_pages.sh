#!/bin/sh
# The man pages format without a warning of man or groff, in a UTF-8 and in the C locale, and
# tambrl(1) names every command and option that the program's own help lists.
#
#   man_pages.sh <source dir> <tambrl>
set -eu
source=$1
tambrl=$2

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}
command -v man >/dev/null || fail "man is needed (Debian packages man-db and groff-base)"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tambrl-man.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

for page in tambrl.1 tbsetup.1; do
  for locale in C.UTF-8 C; do
    LC_ALL=$locale MANWIDTH=80 man --warnings -l "$source/docs/$page" >"$tmp/$page.$locale" 2>"$tmp/warnings" ||
      fail "man could not format $page"
    if [ -s "$tmp/warnings" ]; then
      cat "$tmp/warnings" >&2
      fail "$page gives warnings in the $locale locale"
    fi
    [ -s "$tmp/$page.$locale" ] || fail "$page formats to nothing"
  done
done

# The general help of the program: "■ HATCH  <Area> <Datei> [/d:...] ..." lines.
"$tambrl" >"$tmp/help" 2>/dev/null && fail "tambrl without arguments ended with 0"
grep '^■ [A-Z][A-Z]*\([[:space:]]\|$\)' "$tmp/help" >"$tmp/commands" || fail "no command lines in the help of tambrl"
page="$tmp/tambrl.1.C.UTF-8"
for word in $(sed 's/^■ \([A-Z]*\).*/\1/' "$tmp/commands"); do
  grep -q "tambrl $word" "$page" || fail "tambrl(1) has no synopsis line for $word"
  for option in $(grep "^■ $word" "$tmp/commands" | grep -o '/[a-z]' | sort -u); do
    grep -q "^ *$word.*$option" "$page" || fail "tambrl(1) does not list $option of $word"
  done
done
grep -q '/NOCORVEN' "$tmp/tbsetup.1.C.UTF-8" || fail "tbsetup(1) does not name /NOCORVEN"
echo "man pages: no warnings, every command and option of tambrl's help listed"
