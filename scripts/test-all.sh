#!/usr/bin/env bash
# Sets up everything and runs the whole test suite: a warnings-as-errors build,
# then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the serial and MQTT tests under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== build (warnings as errors)"
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_WERROR=ON
echo "== tests"
ctest --test-dir build/release --output-on-failure -j"$jobs"

echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer)"
bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=address,undefined -DORVANTA_BENCH=OFF
echo "== tests under ASan + UBSan, leaks included"
# Only leaks of third-party libraries are suppressed; each entry says whose.
ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

if [ -f serial/CMakeLists.txt ]; then
  echo "== build (ThreadSanitizer, serial tests)"
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=thread -DORVANTA_BENCH=OFF
  cmake --build build/tsan -j"$jobs" --target serial_tests
  echo "== serial tests under TSan"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build/tsan --output-on-failure -j"$jobs" -L serial
fi

if [ -f mqtt/CMakeLists.txt ]; then
  echo "== build (ThreadSanitizer, MQTT tests)"
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=thread -DORVANTA_BENCH=OFF
  cmake --build build/tsan -j"$jobs" --target mqtt_tests
  echo "== MQTT tests under TSan"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build/tsan --output-on-failure -j"$jobs" -L mqtt
fi
