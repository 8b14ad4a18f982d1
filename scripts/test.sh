#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: the whole suite under
# Xvfb with Mesa's software renderer, then the threaded tests under ThreadSanitizer and
# the unit tests under AddressSanitizer (with leak detection) and UndefinedBehaviorSanitizer,
# and last every fuzz target for 15 s.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

export LIBGL_ALWAYS_SOFTWARE=1
export QT_QPA_PLATFORM=xcb
screen="-screen 0 1920x1080x24 +extension GLX +extension RANDR"

"$root/scripts/build.sh" "$root/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVELIN_WERROR=ON
(cd "$root/build-test" && xvfb-run -a -s "$screen" ctest --output-on-failure "$@")
# Every case is known by a name a person can read and type: never a parameter's bytes.
if (cd "$root/build-test" && xvfb-run -a -s "$screen" ctest -N) | grep -F "GetParam()"; then
    echo "test.sh: the cases above are listed with their parameter's bytes: give them a name generator" >&2
    exit 1
fi

# The sanitizer builds make only the test programs of the group they run (the target
# tests_<label>). Leaks are looked for too. The suppressions name only races and leaks
# inside drivers and system libraries not built with the sanitizer, each with its reason.
sanitized() {
    local folder=$1 sanitizer=$2 label=$3 options=$4
    cmake -S "$root" -B "$folder" -DCMAKE_BUILD_TYPE=Debug -DMORVELIN_WERROR=ON -DMORVELIN_SANITIZE="$sanitizer" \
        -DMORVELIN_BENCHMARKS=OFF >/dev/null
    cmake --build "$folder" --parallel "$(nproc)" --target "tests_$label"
    (cd "$folder" && env $options xvfb-run -a -s "$screen" ctest --output-on-failure -L "$label")
}
sanitized "$root/build-tsan" thread threads \
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/thread-suppressions.txt"
sanitized "$root/build-asan" address unit \
    "ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$root/tests/leak-suppressions.txt:print_suppressions=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"

# Every reader fuzzed for a little while, the targets side by side on the machine's cores.
"$root/scripts/fuzz.sh" 15
