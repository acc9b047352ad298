#!/usr/bin/env bash
# `tidewick --demo` under a preview script on a real X display. The sweep writes
# sweep.txt into the data folder: per listed row its body height, a tab and the sender,
# with no line break after the last line. On the way the window is shot at 1539 and 1540
# pixels wide, light and dark, into the given folder (kept as artefacts).
set -euo pipefail
need() { command -v "$1" >/dev/null || { echo "needs $1 (Debian package $2; scripts/deps installs it)"; exit 1; }; }
need xdotool xdotool
need import imagemagick
binary=$1
shots=$2
mkdir -p "$shots"
data="$XDG_DATA_HOME/Tidewick"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; true' EXIT

start() { # the preview script
  TIDEWICK_PREVIEW=$1 QT_QPA_PLATFORM=xcb "$binary" --demo >/dev/null 2>&1 &
  pid=$!
  wid=""
  for _ in $(seq 1 200); do
    wid=$(xdotool search --onlyvisible --name '^Tidewick$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || { echo "no window"; exit 1; }
}
shoot() { # width, name
  xdotool windowsize "$wid" "$1" 860
  sleep 1.5
  import -window "$wid" "$shots/$2.png"
}
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=""; }

# Light: the step runs 3 s after the window comes up.
start 'light'
sleep 3.5
shoot 1539 tidewick-1539-light
shoot 1540 tidewick-1540-light
stop

# Dark, then the inbox, the first message and the sweep (8 demo rows: written ~23 s in).
rm -f "$data/sweep.txt"
start 'dark|inbox|open:0|sweep'
sleep 3.5
shoot 1539 tidewick-1539-dark
shoot 1540 tidewick-1540-dark
for _ in $(seq 1 600); do [ -f "$data/sweep.txt" ] && break; sleep 0.1; done
stop
[ -f "$data/sweep.txt" ] || { echo "no sweep.txt"; exit 1; }
lines=$(awk 'END { print NR }' "$data/sweep.txt")
[ "$lines" -eq 8 ] || { echo "sweep.txt has $lines lines"; cat "$data/sweep.txt"; exit 1; }
grep -qvP '^-?[0-9]+\t.+$' "$data/sweep.txt" && { echo "a line is not height, tab, sender"; cat "$data/sweep.txt"; exit 1; }
[ "$(tail -c 1 "$data/sweep.txt" | od -An -c | tr -d ' ')" != '\n' ] || { echo "sweep.txt ends in a line break"; exit 1; }
for shot in tidewick-1539-light tidewick-1540-light tidewick-1539-dark tidewick-1540-dark; do
  [ -s "$shots/$shot.png" ] || { echo "no $shot.png"; exit 1; }
done
echo "sweep.txt: $lines rows; screenshots in $shots"
