#!/usr/bin/env bash
# Sets up everything and runs the whole test suite: a warnings-as-errors build,
# then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the tests of the folders that run threads (serial, MQTT, logging: the audit
# file's sync) under ThreadSanitizer.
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

# The tests of the threads besides the UI thread: the serial watcher, the audit
# file's sync and the MQTT client.
echo "== build (ThreadSanitizer: serial, logging and MQTT tests)"
ORVANTA_CONFIGURE_ONLY=1 bash scripts/build.sh build/tsan -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=thread -DORVANTA_BENCH=OFF
cmake --build build/tsan -j"$jobs" --target serial_tests logging_tests mqtt_tests
echo "== serial, logging and MQTT tests under TSan"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build/tsan --output-on-failure -j"$jobs" -L 'serial|logging|mqtt'
