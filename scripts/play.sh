#!/usr/bin/env bash
# Builds Voltara and starts it: a window when a display exists, otherwise the console demo.
# Unless the player's settings.json names a game server (serverBaseUrl), a local voltara-server
# runs on a free loopback port for as long as the game does, keeping its data beside the game's.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" game
"$root/scripts/build.sh" "$root/build" --target voltara --target voltara-server -DCMAKE_BUILD_TYPE=Release -DVOLTARA_BENCH=OFF

data="${XDG_DATA_HOME:-${HOME:-.}/.local/share}/voltara"
mkdir -p "$data"
game=("$root/build/voltara")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the console demo instead of a window."
  game+=(--demo)
fi

server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT

if ! grep -q '"serverBaseUrl"' "$data/settings.json" 2>/dev/null; then
  log="$data/server.log"
  "$root/build/voltara-server" --host 127.0.0.1 --port 0 --db "$data/server.db" >"$log" 2>&1 &
  server_pid=$!
  url=""
  for _ in $(seq 1 100); do
    url="$(sed -n '1s/^listening on \(http[^ ]*\).*/\1/p' "$log" 2>/dev/null || true)"
    [ -n "$url" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$url" ]; then
    echo "Local game server at $url (log: $log)"
    game+=(--server-url "$url")
  else
    echo "The local game server did not start (see $log); playing without rankings."
  fi
fi

set +e
"${game[@]}" "$@"
status=$?
exit $status
