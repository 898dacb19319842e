#!/usr/bin/env bash
# Builds Voltara and starts it: a window when a display exists, otherwise the console demo.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" game
"$root/scripts/build.sh" "$root/build" --target voltara -DCMAKE_BUILD_TYPE=Release -DVOLTARA_BENCH=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the console demo instead of a window."
  exec "$root/build/voltara" --demo "$@"
fi
exec "$root/build/voltara" "$@"
