#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs them all side by side for SECONDS each (default 60), starting from the kept corpus in
# fuzz/corpus/. New inputs gather in build-fuzz/corpus/; crashes in build-fuzz/artifacts/.
# Usage: scripts/fuzz.sh [seconds]      (FUZZ_JOBS=N limits the build's parallel jobs,
#        FUZZ_ONLY="server_request stage_level" runs only the harnesses named)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
jobs="${FUZZ_JOBS:-$(nproc)}"
"$root/scripts/deps.sh" fuzz
build="$root/build-fuzz"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVOLTARA_FUZZ=ON >/dev/null
cmake --build "$build" -j"$jobs"

harnesses=(saved_game settings remote_config console_line server_request server_store server_answer stage_level local_file)
if [ -n "${FUZZ_ONLY:-}" ]; then read -r -a harnesses <<<"$FUZZ_ONLY"; fi
pids=()
for h in "${harnesses[@]}"; do
  mkdir -p "$build/corpus/$h" "$build/artifacts/$h"
  "$build/fuzz/${h}_fuzzer" "$build/corpus/$h" "$root/fuzz/corpus/$h" \
    -dict="$root/fuzz/json.dict" -max_total_time="$seconds" -max_len=8192 -timeout=20 \
    -rss_limit_mb=1536 -print_final_stats=1 -artifact_prefix="$build/artifacts/$h/" \
    >"$build/$h.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!harnesses[@]}"; do
  h="${harnesses[$i]}"
  if wait "${pids[$i]}"; then result="no finding"; else result="FINDING (see $build/$h.log)"; status=1; fi
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$h.log" | grep -o '[0-9]*$' || echo '?')"
  rate="$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$build/$h.log" | grep -o '[0-9]*$' || echo '?')"
  printf '%-15s %12s runs %8s/s  %s\n' "$h" "$runs" "$rate" "$result"
done
exit "$status"
