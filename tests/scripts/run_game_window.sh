#!/usr/bin/env bash
# Checks the README's game command: scripts/run-game.sh starts the game in a window on a virtual X
# display (Xvfb); after a few seconds of play the window is asked to close as a window manager's close
# button would, and the game must end by itself with exit status 0.
set -euo pipefail
cd "$(dirname "$0")/../.."

run() {
  local log
  log=$(mktemp)
  trap 'rm -f "$log"' RETURN
  export SDL_AUDIODRIVER=dummy
  bash scripts/run-game.sh >"$log" 2>&1 &
  local game=$!
  local window=""
  # The build is up to date when the test command runs this, so the window comes within seconds.
  for _ in $(seq 1 600); do
    window=$(xdotool search --name '^M-ORB' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$game" 2>/dev/null || break
    sleep 0.5
  done
  if [ -z "$window" ]; then
    echo "no game window appeared"; kill "$game" 2>/dev/null || true; cat "$log"; return 1
  fi
  sleep 3
  kill -0 "$game" || { echo "the game ended before it was asked to"; cat "$log"; return 1; }
  python3 tests/scripts/close_window.py "$window"
  for _ in $(seq 1 100); do
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$game" 2>/dev/null; then
    echo "the game did not end after its window was closed"; kill "$game"; cat "$log"; return 1
  fi
  local status=0
  wait "$game" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "the game ended with status $status"; cat "$log"; return 1
  fi
  echo "the game ran in a window and ended when the window was closed"
}

if [ "${1:-}" = "--on-display" ]; then
  run
else
  xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --on-display
fi
