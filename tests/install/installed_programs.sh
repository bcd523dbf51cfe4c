#!/bin/sh
# The installed programs at work: tambrl tosses the example network and its robot sends the
# help text that only the installation has; tbsetup starts in tmux, shows the package version
# and shows a help page on F1 from the installation's tbsetup.hlp. Nothing lies beside the
# programs or in the work directory to be found instead.
#
#   installed_programs.sh <bin directory>|PATH <toss_netmaker> <version>
#
# Used by ctest on a DESTDIR installation and by CI on the installed Debian package, whose
# programs it starts by name from PATH.
set -eu
bin=$1
netmaker=$2
version=$3
if [ "$bin" = PATH ]; then
  tambrl=tambrl
  tbsetup=tbsetup
  bin=$(dirname "$(command -v tambrl)")
else
  tambrl=$bin/tambrl
  tbsetup=$bin/tbsetup
fi

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}
for tool in tmux zip unzip; do
  command -v "$tool" >/dev/null || fail "$tool is needed"
done
for name in tbsetup.hlp help.txt; do
  [ ! -e "$bin/$name" ] || fail "$bin/$name lies beside the programs; the test would not show the lookup"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tambrl-installed.XXXXXX")
sock="tambrl-installed-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$netmaker" example "$work" >/dev/null
[ ! -e "$work/help.txt" ] || fail "the example work directory holds a help.txt"

# TOSS: the accepted file lands in its area and is listed.
TAMBRL="$work" "$tambrl" toss >"$work/toss.out" 2>"$work/toss.err" || fail "tambrl toss ended with $?"
grep -q "Linux-Paket tambrl $version, " "$work/toss.err" || fail "the banner does not show version $version"
[ -f "$work/areas/utils/utils1.zip" ] || fail "toss did not place utils1.zip in its area"
grep -q '^UTILS1.ZIP ' "$work/areas/utils/files.bbs" || fail "utils1.zip is not listed in files.bbs"

# NOTIFY /h: the help text comes from the installation's data directory.
TAMBRL="$work" "$tambrl" notify /t:2:2400/20 /h >"$work/notify.out" 2>&1 ||
  fail "tambrl notify ended with $?: $(cat "$work/notify.out")"
grep -rlq "Hilfe fuer den Area-Manager" "$work/netmail" || fail "no netmail holds the installed help.txt"

# tbsetup on a terminal: the info box with the version, then F1 on the menu bar.
tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -s setup \
  "env TAMBRL=$work LANG=C.UTF-8 $tbsetup; echo EXIT=\$?; sleep 30"
screen() { tmux -L "$sock" capture-pane -p -t setup; }
wait_for() {
  i=0
  while [ $i -lt 100 ]; do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
    i=$((i + 1))
  done
  screen >&2
  fail "the screen never showed \"$1\""
}
wait_for "Linux-Paket tambrl $version"
tmux -L "$sock" send-keys -t setup Space
wait_for "ALT-X Setup verlassen"
tmux -L "$sock" send-keys -t setup F1
wait_for "Mit den Pfeiltasten links und rechts"
screen | grep -q "Can't read" && fail "F1 did not find tbsetup.hlp"
tmux -L "$sock" send-keys -t setup Escape
sleep 0.3
tmux -L "$sock" send-keys -t setup M-x
wait_for "EXIT=0"
echo "installed programs in $bin: toss, the robot's help text and tbsetup's F1 help work"
