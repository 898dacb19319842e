#!/usr/bin/env bash
# Plays every stage level with the solver bot, in parallel, and prints one line per level and the
# measured difficulty curve (per band of 40 levels: levels won, the bot's smallest margin on
# average, its landings and game time per level). Exits 1 when any level is lost.
#   scripts/solve_levels.sh [BUILD_DIR]      (JOBS=4 by default)
# By default the bot plays through the real stage scene (voltara_stagebot); BOT=rules plays the
# rules simulation on the generator's three draws instead (voltara_levelgen --check).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-test}"
jobs="${JOBS:-4}"
if [ "${BOT:-scene}" = rules ]; then
  bin="$build/tools/levelgen/voltara_levelgen"
  args="--check assets/Resources/Levels"
else
  bin="$build/tools/stagebot/voltara_stagebot"
  args=""
  export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
fi
[ -x "$bin" ] || { echo "no $bin: build it first (cmake --build $build --target $(basename "$bin"))" >&2; exit 2; }
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
status=0
seq 0 39 | xargs -P "$jobs" -I{} sh -c \
  'from=$(({} * 10 + 1)); "$0" $1 --from $from --to $((from + 9)) 2>/dev/null' "$bin" "$args" >"$out" || status=1
sort -k2,2n "$out"
awk '
  /^level / {
    n = $2; band = int((n - 1) / 40); total[band]++
    if ($4 == "won") won[band]++
    for (i = 1; i <= NF; i++) {
      if ($i ~ /^margin=/ && !seen[n]) { split($i, a, "="); margin[band] += a[2]; seen[n] = 1 }
      if ($i ~ /^landings=/) { split($i, a, "="); landings[band] += a[2]; runs[band]++ }
      if ($i ~ /^time=/) { split($i, a, "="); sub("s", "", a[2]); secs[band] += a[2] }
    }
  }
  END {
    printf "\n%-9s %5s %8s %9s %8s\n", "levels", "won", "margin", "landings", "time"
    for (b = 0; b < 10; b++) if (total[b]) {
      printf "%3d-%-5d %2d/%-2d %8.2f %9.1f %7.1fs\n", b * 40 + 1, b * 40 + 40, won[b], total[b],
             margin[b] / total[b], landings[b] / runs[b], secs[b] / runs[b]
    }
  }' "$out"
lost=$(grep -c -E "LOST|unreadable" "$out" || true)
echo "levels lost: $lost"
[ "$status" -eq 0 ] && [ "$lost" -eq 0 ]
