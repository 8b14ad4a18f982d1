#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang into build-fuzz and runs each for SECONDS
# (default 300), as many at once as the machine has cores (MORVELIN_FUZZ_JOBS to change
# that). Each target starts from its seed corpus, copied into a working corpus under
# build-fuzz/fuzz-runs/TARGET (the repository is never written), with its dictionary,
# a time bound per input, memory bounds and leak detection. Prints a line per target:
# executions, executions per second, coverage (libFuzzer's edges, "cov") and findings;
# exits non-zero when any target found a crash, a leak, a hang or a memory runaway,
# naming the reproducer and how to rerun it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
folder="$root/build-fuzz"
jobs=${MORVELIN_FUZZ_JOBS:-$(nproc)}

if [[ ! -f "$folder/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$folder" -DMORVELIN_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$folder" --parallel "$(nproc)"

# target:longest input. The bounds keep inputs to what each reader meets in practice, with
# room for the cases that matter (a track of many keys, a project of five passes).
targets=(
    rocketprotocol:4096 rocketclient:4096 synctracks:8192 productionini:2048 passlist:4096
    shadertoyproject:16384 shadertoyimport:16384 shadersource:8192 compilerlog:4096
    exportformat:1024 commandline:1024 musicfile:16384
)

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run() {
    local target=$1 length=$2
    local work="$folder/fuzz-runs/$target"
    mkdir -p "$work/corpus"
    # The targets' scratch folders go under the working folder (TMPDIR), so that a run
    # stopped half way leaves nothing elsewhere.
    rm -rf "$work/findings" "$work/tmp"
    mkdir -p "$work/findings" "$work/tmp"
    cp -r "$root/fuzz/corpus/$target/." "$work/corpus/"
    # The working folder is the fuzzer's: anything a target leaves goes there.
    (cd "$work" && TMPDIR="$work/tmp" "$folder/fuzz/$target" "$work/corpus" -dict="$root/fuzz/dict/$target.dict" \
        -max_total_time="$seconds" -max_len="$length" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$work/findings/" >"$work/log" 2>&1) || true
}

running=0
for entry in "${targets[@]}"; do
    if ((running >= jobs)); then
        wait -n || true
        ((running--)) || true
    fi
    run "${entry%%:*}" "${entry##*:}" &
    ((running++)) || true
done
wait

failed=0
for entry in "${targets[@]}"; do
    target=${entry%%:*}
    work="$folder/fuzz-runs/$target"
    log="$work/log"
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
    [[ -n $runs ]] || runs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#' || true)
    # A run that went the whole time says how long it took; one stopped by a finding has
    # its last status line.
    took=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || true)
    if [[ -n $took && -n $runs && $took -gt 0 ]]; then
        rate=$((runs / took))
    else
        rate=$(grep -o 'exec/s: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
    fi
    edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
    mapfile -t found < <(find "$work/findings" -maxdepth 1 -type f \
        \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
    line="$target: ${runs:-0} runs, ${rate:-0} exec/s, ${edges:-0} edges"
    if ((${#found[@]})); then
        failed=$((failed + 1))
        echo "$line, ${#found[@]} finding(s):"
        for file in "${found[@]}"; do
            echo "    $file"
            echo "    rerun: build-fuzz/fuzz/$target $file   (log: $log)"
        done
    elif ! grep -q 'Done [0-9]* runs' "$log"; then
        failed=$((failed + 1))
        echo "$line, stopped without a finding: see $log"
    else
        echo "$line, no findings"
    fi
done
echo "fuzz: $((${#targets[@]} - failed)) passed, $failed failed"
((failed == 0))
