#!/usr/bin/env bash
# A short windowed session on a virtual X display: the viewer runs the streaming sample in a
# desktop window while xdotool drags across it and turns the wheel. Passes when the drag moved
# the camera east out of its first block (the streaming log line), the view holds still without
# input, and the wheel changed the view. Exit 77 (skipped) only when xvfb-run is missing.
# Usage: window_session.sh ORVEX3D ASSETS SCRIPT OUT
set -u
if [ -z "${ORVEX_WINDOW_SESSION_DISPLAY:-}" ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "xvfb-run is missing: skipped"
    exit 77
  fi
  if ! command -v xdotool >/dev/null; then
    echo "xdotool is missing (scripts/setup installs it)"
    exit 1
  fi
  exec env ORVEX_WINDOW_SESSION_DISPLAY=1 timeout -k 5 100 \
    xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

ORVEX3D=$1 ASSETS=$2 SCRIPT=$3
# A folder of this run's own, so that sessions side by side (two test runs of one build at
# once) keep their snapshots apart; it stays for a look when the session fails.
OUT=$4/run-$$
rm -rf "$OUT"
mkdir -p "$OUT"
LOG="$OUT/viewer.log"
timeout -k 5 80 "$ORVEX3D" demo --window --assets "$ASSETS" --script "$SCRIPT" --out "$OUT" \
  >"$LOG" 2>&1 &
VIEWER=$!

fail() {
  echo "FAIL: $*"
  kill "$VIEWER" 2>/dev/null
  wait "$VIEWER" 2>/dev/null
  echo "--- viewer output"
  cat "$LOG"
  exit 1
}

# Waits until the viewer has written the file (the script's signal to act), at most 40 s.
await() {
  for _ in $(seq 400); do
    [ -s "$1" ] && return 0
    kill -0 "$VIEWER" 2>/dev/null || fail "the viewer ended before writing $(basename "$1")"
    sleep 0.1
  done
  fail "no $(basename "$1") after 40 s"
}

await "$OUT/start.png"
# The window may be mapped a little after the viewer's first drawing on a busy display.
WINDOW=
for _ in $(seq 100); do
  WINDOW=$(xdotool search --onlyvisible --name Orvex3D 2>/dev/null | head -n 1)
  [ -n "$WINDOW" ] && break
  sleep 0.1
done
[ -n "$WINDOW" ] || fail "no Orvex3D window on the display after 10 s"

# Left drag from right to left, one X client for all its steps: pans the camera east by more
# than one block.
DRAG=(mousemove --window "$WINDOW" 1500 540 mousedown 1)
for x in $(seq 1440 -60 300); do
  DRAG+=(sleep 0.02 mousemove --window "$WINDOW" "$x" 540)
done
xdotool "${DRAG[@]}" mouseup 1 || fail "xdotool could not drag"
# The script waits for this before it lets the view settle: the drag may take far longer than
# its own pauses when the machine is busy.
touch "$OUT/dragged.txt"

await "$OUT/settled2.png"
xdotool mousemove --window "$WINDOW" 960 540 click --repeat 5 --delay 40 5 ||
  fail "xdotool could not turn the wheel"
touch "$OUT/wheeled.txt"

wait "$VIEWER"
STATUS=$?
[ "$STATUS" -eq 0 ] || fail "the viewer exited with status $STATUS"
# Out of the first block (1, 1), east: a busy viewer draws too few frames during the drag to
# pass through every block on the way, so any block further east counts.
grep -Eq "Streaming block \(([2-9]|[1-9][0-9]+), 1\)" "$LOG" || fail "the drag did not move the camera"
cmp -s "$OUT/settled1.png" "$OUT/settled2.png" || fail "the view changed without input"
cmp -s "$OUT/settled2.png" "$OUT/wheeled.png" && fail "the wheel did not change the view"
echo "the window's drag and wheel moved the camera"
rm -rf "$OUT"
