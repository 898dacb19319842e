#!/usr/bin/env bash
# Screenshots of the level editor with every map (0 … 64), for looking the layout over:
#   bash scripts/editor_screens.sh [OUT_FOLDER]   (default /tmp/voltara_editor_screens)
# Runs the built game headless and offline (the editor's first load fails and opens the map
# selector); writes map_N.png, the map selector and the mission selector into OUT_FOLDER.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
game="${VOLTARA:-$here/build-test/voltara}"
out="${1:-/tmp/voltara_editor_screens}"
mkdir -p "$out"
script="$(mktemp)"
trap 'rm -f "$script"' EXIT
{
  echo '{"cmd":"kvset","key":"issb","int":1}'
  echo '{"cmd":"kvset","key":"TUTORIAL","int":1}'
  echo '{"cmd":"load","scene":"Title"}'
  echo '{"cmd":"step","seconds":0.2}'
  echo '{"cmd":"click","node":"btnEditor"}'
  echo '{"cmd":"step","seconds":5}'
  echo "{\"cmd\":\"screenshot\",\"path\":\"$out/map_selector.png\"}"
  for map in $(seq 0 64); do
    echo "{\"cmd\":\"click\",\"node\":\"mapChoice$map\"}"
    echo '{"cmd":"step","seconds":0.5}'
    echo "{\"cmd\":\"screenshot\",\"path\":\"$out/map_$map.png\"}"
    echo '{"cmd":"click","node":"btnMap"}'
  done
  echo '{"cmd":"click","node":"btnCloseMapSelector"}'
  echo '{"cmd":"click","node":"btnMission"}'
  echo "{\"cmd\":\"screenshot\",\"path\":\"$out/mission_selector.png\"}"
} > "$script"
SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy "$game" --headless --offline --seed 3 --scene Title --script "$script" |
  grep -v '^{"ok":true' || true
echo "screenshots in $out"
