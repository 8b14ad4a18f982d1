#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: the whole suite under
# Xvfb with Mesa's software renderer, then the threaded tests under ThreadSanitizer and
# the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

export LIBGL_ALWAYS_SOFTWARE=1
export QT_QPA_PLATFORM=xcb
screen="-screen 0 1920x1080x24 +extension GLX +extension RANDR"

"$root/scripts/build.sh" "$root/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVELIN_WERROR=ON
(cd "$root/build-test" && xvfb-run -a -s "$screen" ctest --output-on-failure "$@")

"$root/scripts/build.sh" "$root/build-tsan" -DCMAKE_BUILD_TYPE=Debug -DMORVELIN_WERROR=ON -DMORVELIN_SANITIZE=thread -DMORVELIN_BENCHMARKS=OFF
(cd "$root/build-tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    xvfb-run -a -s "$screen" ctest --output-on-failure -L threads)

"$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DMORVELIN_WERROR=ON -DMORVELIN_SANITIZE=address -DMORVELIN_BENCHMARKS=OFF
(cd "$root/build-asan" && ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1" \
    xvfb-run -a -s "$screen" ctest --output-on-failure -L unit)
