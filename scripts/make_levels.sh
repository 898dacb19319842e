#!/usr/bin/env bash
# Makes the 400 stage levels: voltara_levelgen writes them from seed 2026 (proven on the rules
# simulation), then the bot plays each through the real stage scene; a level it loses gets one
# more easing step in tools/levelgen/eased.txt and is made again, until every level is won.
#   scripts/make_levels.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-test}"
gen="$build/tools/levelgen/voltara_levelgen"
bot="$build/tools/stagebot/voltara_stagebot"
eased=tools/levelgen/eased.txt
levels=assets/Resources/Levels
for tool in "$gen" "$bot"; do
  [ -x "$tool" ] || { echo "no $tool: build it first" >&2; exit 2; }
done
touch "$eased"
"$gen" --out "$levels" --eased "$eased" >/dev/null
for round in 1 2 3 4 5 6 7 8; do
  lost=$( (bash scripts/solve_levels.sh "$build" || true) | awk '$4 == "LOST" {print $2}')
  [ -z "$lost" ] && { echo "every level won after $round round(s)"; exit 0; }
  echo "round $round: easing $(echo $lost | wc -w) level(s): $lost"
  for n in $lost; do
    steps=$(awk -v n="$n" '$1 == n {print $2}' "$eased")
    grep -v -E "^$n " "$eased" > "$eased.tmp" || true
    echo "$n $(( ${steps:-0} + 1 ))" >> "$eased.tmp"
    sort -n "$eased.tmp" > "$eased" && rm -f "$eased.tmp"
    "$gen" --out "$levels" --eased "$eased" --from "$n" --to "$n" >/dev/null
  done
done
echo "levels still lost after 8 rounds" >&2
exit 1
