#!/usr/bin/env bash
# Runs the tests that wait (the e2e and gui groups) ROUNDS times while the machine is kept
# busy, to find the races a quiet machine hides. Prints each failing case with its round
# and ends non-zero when any failed.
#   scripts/stress.sh [ROUNDS]          (default 20; builds build-test first, as test.sh does)
# MORVELIN_STRESS_JOBS   rounds run side by side (default: a third of the cores, at least 1);
#                        each has its own X server, temporary folder and, where the system
#                        lets it, its own loopback network, so rounds never meet
# MORVELIN_STRESS_LOAD   the share (percent) of every core a load keeps busy beside the tests
#                        (default 60, 0 for none); stress-ng makes it
# MORVELIN_STRESS_TESTS  the ctest label expression (default "e2e|gui")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-20}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "stress.sh: ROUNDS \"$rounds\" is not a positive number" >&2; exit 2; }
cores=$(nproc)
jobs=${MORVELIN_STRESS_JOBS:-$(( cores / 3 > 0 ? cores / 3 : 1 ))}
load=${MORVELIN_STRESS_LOAD:-60}
labels=${MORVELIN_STRESS_TESTS:-e2e|gui}
build="$root/build-test"

"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVELIN_WERROR=ON

export LIBGL_ALWAYS_SOFTWARE=1
export QT_QPA_PLATFORM=xcb
screen="-screen 0 1920x1080x24 +extension GLX +extension RANDR"
# CTest lists a test program's cases when the program is newer than its list: once here,
# so that the rounds side by side only read the lists and never write one at once.
(cd "$build" && xvfb-run -a -s "$screen" ctest -N >/dev/null)

work=$(mktemp -d)
loadPid=""
cleanup() {
    [[ -n $loadPid ]] && kill "$loadPid" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ((load > 0)); then
    stress-ng --cpu "$cores" --cpu-load "$load" --timeout 0 >/dev/null 2>&1 &
    loadPid=$!
fi

# A private loopback when the system allows one (root, or user namespaces): the program's
# default sync-editor port and the tests' listeners stay inside their round.
# As root no user namespace is taken, which would cost the tests their mounts.
isolate=()
if unshare --net true 2>/dev/null; then
    isolate=(unshare --net)
elif unshare --net --map-root-user true 2>/dev/null; then
    isolate=(unshare --net --map-root-user)
fi

round() {
    local number=$1 folder="$work/round-$1"
    mkdir -p "$folder/tmp"
    local command="cd '$build' && TMPDIR='$folder/tmp' xvfb-run -a -s '$screen' ctest --output-on-failure -L '$labels'"
    if ((${#isolate[@]})); then
        command="ip link set lo up && $command"
        "${isolate[@]}" sh -c "$command" >"$folder/log" 2>&1 || true
    else
        sh -c "$command" >"$folder/log" 2>&1 || true
    fi
    # ctest's summary names each failed case: "  123 - Suite.Case (Failed)".
    sed -n 's/^[[:space:]]*[0-9]\+ - \(.*\) (\(.*\))$/\1 (\2)/p' "$folder/log" >"$folder/failed"
    if ! grep -q "tests passed" "$folder/log"; then
        echo "round $number: ctest did not finish" >>"$folder/failed"
    fi
    while read -r line; do
        echo "round $number: $line"
    done <"$folder/failed"
    echo "round $number: $(grep -o '[0-9]*% tests passed.*' "$folder/log" || echo 'no summary')"
}

echo "stress: $rounds rounds of the $labels tests, $jobs side by side, a load of $load % on $cores cores"
started=$(date +%s)
running=()
pending() {   # keeps in running only the rounds still going
    local still=() pid
    for pid in "${running[@]}"; do
        kill -0 "$pid" 2>/dev/null && still+=("$pid")
    done
    running=("${still[@]}")
}
for ((number = 1; number <= rounds; ++number)); do
    pending
    while ((${#running[@]} >= jobs)); do
        wait -n "${running[@]}" || true
        pending
    done
    round "$number" &
    running+=($!)
done
for pid in "${running[@]}"; do
    wait "$pid" || true
done

failures=$(cat "$work"/round-*/failed | wc -l)
echo "stress: $rounds rounds in $(( $(date +%s) - started )) s, $failures failure(s)"
if ((failures > 0)); then
    for log in "$work"/round-*/log; do
        if [[ -s ${log%log}failed ]]; then
            mkdir -p "$build/stress-logs"
            cp "$log" "$build/stress-logs/$(basename "$(dirname "$log")").log"
        fi
    done
    echo "stress: the failed rounds' logs are in $build/stress-logs" >&2
    exit 1
fi
