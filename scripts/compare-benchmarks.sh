#!/bin/bash
# Runs the benchmarks of two builds in turns and prints their figures side by side, so that a
# restructuring can show it cost nothing, and how far two runs of the same code already differ.
#
#   scripts/compare-benchmarks.sh [--runs N] [--only NAME,...] BASE_BUILD NEW_BUILD
#
# BASE_BUILD and NEW_BUILD are build folders configured with -DMORVELIN_BENCHMARKS=ON. Each
# benchmark runs N times (3 without --runs) from each folder, the two builds taking turns and
# the one that goes first changing every round, so that a neighbour's load falls on both:
#   release_bench          the Release loop against a bare SDL + OpenGL loop
#   passes_bench           the passes drawn by the program against a bare loop: 1, 4, 16 passes
#   video_bench            the export against ffmpeg alone and the render loop alone
#   sync_bench 200 1000    the sync tracks read for one frame, 200 tracks of 1000 keys
# --only takes some of these names. Every figure is printed with each run's value for base and
# for new, the change of new's median from base's, and each build's spread ((largest -
# smallest) / median of its runs): a change within the spreads is noise. The runs' whole
# outputs are kept in a folder named at the end. The status is 0 when every run ended well,
# 1 when one failed and 2 for a usage error.
set -u -o pipefail

usage() {
    sed -n '5p' "$0" | sed 's/^#   /usage: /' >&2
    exit 2
}

runs=3
only=""
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) [ $# -ge 2 ] || usage; runs=$2; shift 2 ;;
        --only) [ $# -ge 2 ] || usage; only=$2; shift 2 ;;
        -h|--help) sed -n '2,/^[^#]/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        --) shift; break ;;
        -*) echo "compare-benchmarks.sh: unknown option $1" >&2; usage ;;
        *) break ;;
    esac
done
[ $# -eq 2 ] || usage
case "$runs" in
    ''|*[!0-9]*|0) echo "compare-benchmarks.sh: --runs takes a whole number from 1, not $runs" >&2; exit 2 ;;
esac

# name, whether it needs a display, arguments
benchmarks=(
    "release_bench display"
    "passes_bench display"
    "video_bench display"
    "sync_bench none 200 1000"
)
selected=()
for entry in "${benchmarks[@]}"; do
    name=${entry%% *}
    if [ -z "$only" ] || [[ ",$only," == *",$name,"* ]]; then
        selected+=("$entry")
    fi
done
if [ ${#selected[@]} -eq 0 ]; then
    echo "compare-benchmarks.sh: --only $only names none of release_bench, passes_bench, video_bench, sync_bench" >&2
    exit 2
fi

builds=()
for dir in "$1" "$2"; do
    if [ ! -d "$dir" ]; then
        echo "compare-benchmarks.sh: $dir is not a folder" >&2
        exit 2
    fi
    dir=$(cd "$dir" && pwd)
    for entry in "${selected[@]}"; do
        name=${entry%% *}
        if [ ! -x "$dir/bench/$name" ]; then
            echo "compare-benchmarks.sh: $dir/bench/$name is missing: configure $dir with -DMORVELIN_BENCHMARKS=ON and build it" >&2
            exit 2
        fi
    done
    builds+=("$dir")
done

out=$(mktemp -d "${TMPDIR:-/tmp}/compare-benchmarks.XXXXXX") || exit 2
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
trap 'echo "interrupted; the outputs so far are in $out" >&2; exit 130' INT
trap 'echo "terminated; the outputs so far are in $out" >&2; exit 143' TERM

status=0
# run SIDE BUILD ROUND ENTRY: one benchmark's run, its output in $out/NAME.SIDE.ROUND.
run() {
    local side=$1 build=$2 round=$3 entry=$4 name display args file rc=0
    read -r name display args <<<"$entry"
    file=$out/$name.$side.$round
    echo "  $side: $name $args"
    if [ "$display" = display ]; then
        (cd "$build" && xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX +extension RANDR" \
            "bench/$name" $args) >"$file" 2>&1 || rc=$?
    else
        (cd "$build" && "bench/$name" $args) >"$file" 2>&1 || rc=$?
    fi
    if [ $rc -ne 0 ]; then
        echo "  $side: $name failed with status $rc; its output is $file" >&2
        mv "$file" "$file.failed"
        status=1
    fi
}

start=$(date +%s)
for round in $(seq 1 "$runs"); do
    echo "round $round of $runs"
    for entry in "${selected[@]}"; do
        if [ $((round % 2)) -eq 1 ]; then
            run base "${builds[0]}" "$round" "$entry"
            run new "${builds[1]}" "$round" "$entry"
        else
            run new "${builds[1]}" "$round" "$entry"
            run base "${builds[0]}" "$round" "$entry"
        fi
    done
done
echo "took $(( $(date +%s) - start )) s"
echo

for entry in "${selected[@]}"; do
    name=${entry%% *}
    /usr/bin/python3 - "$out" "$name" "$runs" <<'PY'
# Reads each run's output of one benchmark and prints every figure with its runs side by side.
# A line's label is the text before its first gap of two or more spaces (or, in a line with no
# such gap, the line with its numbers taken out) under the last heading (a line ending in ":");
# each field after the gap gives its first number, named by the field's own words. A line of
# names with no numbers heads the columns of the table rows below it.
import os, re, statistics, sys

out, name, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
number = re.compile(r"[-+]?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?")


def shorten(text, width):
    """The text cut in its middle to width, so that both its start and its end show."""
    if len(text) <= width:
        return text
    keep = width - 1
    return text[:keep - keep // 3] + "~" + text[len(text) - keep // 3:]


def figures(path):
    rows, order = {}, []
    heading, columns = "", None
    with open(path, errors="replace") as text:
        for raw in text:
            line = raw.rstrip()
            if not line.strip():
                columns = None
                continue
            fields = re.split(r"\s{2,}", line.strip())
            if not number.search(line):
                columns = fields if len(fields) > 1 else None
                if line.strip().endswith(":"):
                    heading = line.strip()
                continue
            if len(fields) == 1:
                if line.strip().endswith(":"):
                    heading = line.strip()
                    continue
                label = number.sub("#", line.strip())
                values = number.findall(line)
                names = [str(i + 1) for i in range(len(values))] if len(values) > 1 else [""]
            else:
                label = fields[0]
                values = []
                for field in fields[1:]:
                    found = number.search(field)
                    values.append(found.group(0) if found else None)
                if columns and len(columns) == len(values):
                    names = columns
                elif len(values) > 1:
                    # Named by their own words: "# ms", "# x baseline".
                    names = [number.sub("#", f).strip("()").split(",")[0] for f in fields[1:]]
                else:
                    names = [""]
            for column, value in zip(names, values):
                if value is None:
                    continue
                key = (shorten(heading, 28) + " " if heading else "") + label
                key = key + (" [" + column + "]" if column else "")
                if key not in rows:
                    order.append(key)
                rows.setdefault(key, value)
    return rows, order


sides = {"base": [], "new": []}
order = []
for side in sides:
    for r in range(1, runs + 1):
        path = os.path.join(out, "%s.%s.%d" % (name, side, r))
        if not os.path.exists(path):
            continue
        rows, keys = figures(path)
        sides[side].append(rows)
        for key in keys:
            if key not in order:
                order.append(key)


def cell(values):
    return " ".join("%9s" % v for v in values)


def median(values):
    return statistics.median(float(v) for v in values)


def spread(values):
    m = median(values)
    if len(values) < 2 or m == 0:
        return ""
    floats = [float(v) for v in values]
    return "%.1f%%" % (100 * (max(floats) - min(floats)) / abs(m))


print("== %s (%d base runs, %d new runs)" % (name, len(sides["base"]), len(sides["new"])))
width = max([len(k) for k in order] + [20])
width = min(width, 70)
print("%-*s  %-*s  %-*s  %8s  %7s %7s" % (width, "", 10 * runs, "base", 10 * runs, "new",
                                         "change", "spread", "spread"))
print("%-*s  %-*s  %-*s  %8s  %7s %7s" % (width, "", 10 * runs, "", 10 * runs, "",
                                         "", "base", "new"))
for key in order:
    base = [rows[key] for rows in sides["base"] if key in rows]
    new = [rows[key] for rows in sides["new"] if key in rows]
    change = ""
    if base and new and median(base) != 0:
        change = "%+.1f%%" % (100 * (median(new) / median(base) - 1))
    label = shorten(key, width)
    if base and new and len(set(base + new)) == 1 and len(base) + len(new) > 2:
        # A size, a count or a setting: one value in every run of both.
        print("%-*s  every run: %s" % (width, label, base[0]))
        continue
    print("%-*s  %-*s  %-*s  %8s  %7s %7s" % (width, label, 10 * runs, cell(base) or "(none)",
                                             10 * runs, cell(new) or "(none)", change,
                                             spread(base) if base else "", spread(new) if new else ""))
print()
PY
done
echo "the outputs of every run: $out"
exit $status
