#!/usr/bin/env bash
# Builds every test and runs them twice: a normal build, then with AddressSanitizer and
# UndefinedBehaviorSanitizer. Benchmarks are built in the normal tree (run them from build-test/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" test
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
jobs="$(nproc)"
echo "== normal build =="
"$root/scripts/build.sh" "$root/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build-test" --output-on-failure -j"$jobs"
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
"$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVOLTARA_SANITIZE=ON -DVOLTARA_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"
