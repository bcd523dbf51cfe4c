#!/bin/sh
# The example network: a work directory made with the project's own record code, a few TICs in
# the inbound (one accepted, one duplicate, one with a wrong password, one for an area that does
# not exist yet, one inside a zip bundle), one `tambrl toss`, and a look at where everything went.
#
#   examples/run-example.sh [build directory]      (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
for tool in zip unzip; do
  command -v "$tool" >/dev/null || { echo "run-example.sh: $tool is needed (Debian package $tool)" >&2; exit 1; }
done
# The files hold code page 437 text; show it readable where iconv is there.
show() { iconv -f CP437 -t UTF-8 "$1" 2>/dev/null || cat "$1"; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tambrl-example.XXXXXX")
"$build/bin/toss_netmaker" example "$work"

echo "== Work directory: $work"
echo "== Inbound before the toss:"
ls -l "$work/inbound"
echo
TAMBRL="$work" "$build/bin/tambrl" toss || true
echo
echo "== Where everything went:"
(cd "$work" && find areas passthru badfiles outbound netmail accounts -type f | sort)
echo
echo "== areas/utils/files.bbs:"
show "$work/areas/utils/files.bbs"
echo
echo "== One outgoing TIC:"
first=$(cd "$work/outbound" && ls | grep '\.tic$' | head -n 1 || true)
[ -n "$first" ] && show "$work/outbound/$first"
echo
echo "== Statistics in $work/tambrl.log:"
grep -a -A3 'TICs    :' "$work/tambrl.log" | tail -n 4
echo
echo "The work directory stays for a closer look: $work"
