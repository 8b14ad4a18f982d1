#!/bin/bash
# Exports the same productions with two morvelin binaries and compares the pictures and the
# sound frame by frame, so that a restructuring can show it moved no pixel and no sample.
#
#   scripts/compare-exports.sh [--productions DIR] [--keep] BASE NEW
#
# BASE and NEW are two morvelin executables (e.g. build-base/morvelin build/morvelin). Each
# case is exported by both in the lossless format (FFV1 and FLAC in a .mkv) and the two files'
# `ffmpeg -f framemd5` lines are compared, video and audio apart, the header comments left
# out. Each case prints "same" or the first frame that differs; the status is 0 when every
# case is the same, 1 when one differs and 2 for a usage error or an export that failed.
#
# The productions are made under a temporary folder, once for each binary:
#   installed  a copy of the production the binary plays without a folder (its own
#              resources/, passes.ini and all)
#   fixed      the same without passes.ini: graphics.frag's fixed passes
#   shadertoy  docs/examples/ink-trails.json imported by the binary itself: a buffer that
#              reads its own previous frame, a glow of it and the image, a Common tab
#   shadertoy-media  tests/fixtures/shadertoy/api_numeric_ids.json imported likewise: a
#              feedback buffer, the keyboard, images standing in for missing media with
#              their filter, wrap and flip (a still picture: no key is pressed)
#   struct     a small shader whose struct uniform reads a group's tracks (Cam:pos.x ...),
#              keyed with every interpolation, with no music
#   starter    the production `morvelin --new` writes, whose shader reads iSpectrum, with music
# The folders an import or --new wrote are compared too: they must hold the same files.
# --productions DIR takes prepared productions instead: every folder in DIR, exported by
# both binaries (the ranges below for the names above, 0:60 for any other name).
# --keep leaves the temporary folder (productions, exports, logs) and prints its name.
set -u -o pipefail

usage() {
    sed -n '5p' "$0" | sed 's/^#   /usage: /' >&2
    exit 2
}

productions=""
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
        --productions) [ $# -ge 2 ] || usage; productions=$2; shift 2 ;;
        --keep) keep=1; shift ;;
        -h|--help) sed -n '2,/^[^#]/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        --) shift; break ;;
        -*) echo "compare-exports.sh: unknown option $1" >&2; usage ;;
        *) break ;;
    esac
done
[ $# -eq 2 ] || usage

checkout=$(cd "$(dirname "$0")/.." && pwd)
ink_trails=$checkout/docs/examples/ink-trails.json
media_fixture=$checkout/tests/fixtures/shadertoy/api_numeric_ids.json
size=480x270

binary() {
    local path
    path=$(readlink -f "$1") || true
    if [ -z "$path" ] || [ ! -f "$path" ] || [ ! -x "$path" ]; then
        echo "compare-exports.sh: $1 is not an executable file" >&2
        exit 2
    fi
    echo "$path"
}
base=$(binary "$1") || exit 2
new=$(binary "$2") || exit 2
if [ -n "$productions" ] && [ ! -d "$productions" ]; then
    echo "compare-exports.sh: $productions is not a folder" >&2
    exit 2
fi
command -v ffmpeg >/dev/null || { echo "compare-exports.sh: ffmpeg is not on PATH" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/compare-exports.XXXXXX") || exit 2
cleanup() {
    if [ "$keep" = 1 ]; then
        echo "kept $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The export runs without a display on Mesa's software renderer, the same for both binaries.
export LIBGL_ALWAYS_SOFTWARE=1
unset DISPLAY WAYLAND_DISPLAY

# The production a binary plays when given no folder: "resources" beside it, else
# ../share/morvelin.
installed_of() {
    local dir
    dir=$(dirname "$1")
    if [ -d "$dir/resources" ]; then
        readlink -f "$dir/resources"
    elif [ -d "$dir/../share/morvelin" ]; then
        readlink -f "$dir/../share/morvelin"
    else
        echo "compare-exports.sh: no resources beside $1" >&2
        return 1
    fi
}

write_struct_production() {
    local dir=$1
    mkdir -p "$dir"
    cat >"$dir/graphics.frag" <<'GLSL'
#version 130
// A camera in a struct whose members read the group Cam's tracks, a vector and a float of
// their own, each keyed with another interpolation.
uniform float iTime;
uniform vec2 iResolution;

struct CamT {
    vec3 pos;               // range -4 4
    float fov;              // range 20 90
};
uniform CamT Cam;
uniform vec3 tint;
uniform float rings;

void main() {
    vec2 uv = (gl_FragCoord.xy - 0.5 * iResolution) / iResolution.y;
    vec3 dir = normalize(vec3(uv * tan(radians(Cam.fov) * 0.5), 1.0));
    float t = (Cam.pos.y + 1.0) / max(-dir.y, 1e-3);
    vec3 colour = tint * (0.6 + 0.4 * dir.y);
    if (dir.y < 0.0) {
        vec2 p = Cam.pos.xz + dir.xz * t + vec2(0.0, iTime);
        float tile = mod(floor(p.x) + floor(p.y), 2.0);
        colour = mix(vec3(0.15, 0.12, 0.1), vec3(0.85, 0.8, 0.7), tile);
        colour *= 0.75 + 0.25 * sin(length(p) * rings);
        colour = mix(colour, tint, 1.0 - exp(-0.08 * t));
    }
    gl_FragColor = vec4(colour, 1.0);
}
GLSL
    cat >"$dir/production.ini" <<'INI'
title=Struct tracks
bpm=122
rows_per_beat=8
length=10
INI
    # 122 bpm at 8 rows a beat: 16.27 rows a second, so 120 frames (2 s) span rows 0 to 32.
    # Interpolations: 0 step, 1 linear, 2 smooth, 3 ramp.
    cat >"$dir/sync.rocket" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<sync rows="200">
	<tracks>
		<track name="Cam:pos.x">
			<key row="0" value="0" interpolation="1"/>
			<key row="16" value="1.5" interpolation="2"/>
			<key row="32" value="-0.5" interpolation="0"/>
		</track>
		<track name="Cam:pos.y">
			<key row="0" value="0.5" interpolation="3"/>
			<key row="24" value="1.25" interpolation="0"/>
		</track>
		<track name="Cam:pos.z">
			<key row="0" value="0" interpolation="0"/>
			<key row="10" value="0.75" interpolation="2"/>
			<key row="30" value="2" interpolation="0"/>
		</track>
		<track name="Cam:fov">
			<key row="0" value="60" interpolation="2"/>
			<key row="20" value="85" interpolation="3"/>
			<key row="31" value="40" interpolation="0"/>
		</track>
		<track name="tint.x">
			<key row="0" value="0.35" interpolation="0"/>
			<key row="12" value="0.9" interpolation="0"/>
		</track>
		<track name="tint.y">
			<key row="0" value="0.55" interpolation="1"/>
			<key row="28" value="0.2" interpolation="0"/>
		</track>
		<track name="tint.z">
			<key row="0" value="0.85" interpolation="0"/>
		</track>
		<track name="rings">
			<key row="0" value="1" interpolation="3"/>
			<key row="8" value="6" interpolation="1"/>
			<key row="18" value="2" interpolation="2"/>
			<key row="26" value="9" interpolation="0"/>
		</track>
	</tracks>
	<bookmarks/>
</sync>
XML
}

# import_shadertoy BINARY JSON FOLDER
import_shadertoy() {
    if ! "$1" --import-shadertoy "$2" "$3" >"$3.log" 2>&1; then
        echo "compare-exports.sh: $1 --import-shadertoy $2 failed:" >&2
        tail -5 "$3.log" >&2
        return 1
    fi
}

# make_productions BINARY DIR: the cases' productions as BINARY makes or finds them.
make_productions() {
    local bin=$1 dir=$2 installed
    mkdir -p "$dir"
    installed=$(installed_of "$bin") || return 1
    cp -rL "$installed" "$dir/installed" || return 1
    cp -rL "$installed" "$dir/fixed" || return 1
    rm -f "$dir/fixed/passes.ini"
    import_shadertoy "$bin" "$ink_trails" "$dir/shadertoy" || return 1
    import_shadertoy "$bin" "$media_fixture" "$dir/shadertoy-media" || return 1
    write_struct_production "$dir/struct"
    if ! "$bin" --new "$dir/starter" >"$dir/starter.log" 2>&1; then
        echo "compare-exports.sh: $bin --new failed:" >&2
        tail -5 "$dir/starter.log" >&2
        return 1
    fi
}

# The cases: a production's name and the frames exported, FIRST:END.
ranges_of() {
    case "$1" in
        # The start, the outline over the tunnel, the greetings.
        installed) echo "0:60 600:660 4200:4260" ;;
        fixed) echo "0:60 600:660 4200:4260" ;;
        shadertoy) echo "0:120" ;;
        shadertoy-media) echo "0:60" ;;
        struct) echo "0:120" ;;
        starter) echo "1200:1320" ;;
        *) echo "0:60" ;;
    esac
}

status=0
if [ -n "$productions" ]; then
    base_dir=$(readlink -f "$productions")
    new_dir=$base_dir
    names=$(cd "$base_dir" && for d in */; do [ -d "$d" ] && echo "${d%/}"; done)
    if [ -z "$names" ]; then
        echo "compare-exports.sh: $productions holds no production folder" >&2
        exit 2
    fi
else
    base_dir=$work/base
    new_dir=$work/new
    make_productions "$base" "$base_dir" || exit 2
    make_productions "$new" "$new_dir" || exit 2
    names="installed fixed shadertoy shadertoy-media struct starter"
    # The installed production may change its own files; an import and --new must not.
    for name in installed shadertoy shadertoy-media starter; do
        if ! diff -rq "$base_dir/$name" "$new_dir/$name" >"$work/$name.diff" 2>&1; then
            if [ "$name" = installed ]; then
                echo "note: the two installed productions differ (each binary exports its own):"
                sed 's/^/  /' "$work/$name.diff"
            else
                echo "$name: the productions the two binaries wrote differ:"
                sed 's/^/  /' "$work/$name.diff"
                status=1
            fi
        fi
    done
fi

# export BINARY PRODUCTION RANGE FILE: exit 0 when the export wrote FILE.
export_case() {
    local bin=$1 production=$2 range=$3 file=$4
    local rc=0
    "$bin" --export "$file" --size "$size" --frames "$range" "$production" >"$file.log" 2>&1 || rc=$?
    if [ $rc -ne 0 ]; then
        echo "  export failed ($bin, status $rc):"
        tail -5 "$file.log" | sed 's/^/    /'
        return 1
    fi
}

# framemd5 FILE STREAM (v or a): the per-frame checksums without the header comments.
framemd5() {
    ffmpeg -nostdin -v error -i "$1" -map "0:$2:0" -f framemd5 - | grep -v '^#'
}

# compare_stream KIND A B FIRST: "same", or the first line that differs.
compare_stream() {
    local kind=$1 a=$2 b=$3 first=$4 line count_a count_b
    if cmp -s "$a" "$b"; then
        echo "same ($(wc -l <"$a") frames)"
        return 0
    fi
    count_a=$(wc -l <"$a")
    count_b=$(wc -l <"$b")
    # One file a prefix of the other ("EOF on ..."): the first line only the longer one has.
    line=$(cmp "$a" "$b" 2>&1 | grep -v EOF | sed -n 's/.* line \([0-9]*\).*/\1/p')
    [ -n "$line" ] || line=$(( (count_a < count_b ? count_a : count_b) + 1 ))
    if [ "$kind" = video ]; then
        echo "DIFFERENT from frame $((first + line - 1)) (the file's frame $((line - 1)); base $count_a frames, new $count_b)"
    else
        echo "DIFFERENT from packet $((line - 1)) (base $count_a packets, new $count_b)"
    fi
    echo "      base: $(sed -n "${line}p" "$a")"
    echo "      new:  $(sed -n "${line}p" "$b")"
    return 1
}

start=$(date +%s)
for name in $names; do
    for range in $(ranges_of "$name"); do
        label="$name ${range}"
        out=$work/out/$name-${range/:/-}
        mkdir -p "$out"
        echo "$label"
        if ! export_case "$base" "$base_dir/$name" "$range" "$out/base.mkv" ||
           ! export_case "$new" "$new_dir/$name" "$range" "$out/new.mkv"; then
            echo "  FAILED to export"
            status=2
            continue
        fi
        unreadable=0
        for side in base new; do
            for stream in v a; do
                if ! framemd5 "$out/$side.mkv" "$stream" >"$out/$side.$stream.md5" ||
                   [ ! -s "$out/$side.$stream.md5" ]; then
                    echo "  ffmpeg cannot read the $([ $stream = v ] && echo video || echo audio) of $out/$side.mkv"
                    unreadable=1
                fi
            done
        done
        if [ $unreadable = 1 ]; then
            status=2
            continue
        fi
        result_v=$(compare_stream video "$out/base.v.md5" "$out/new.v.md5" "${range%%:*}")
        rv=$?
        result_a=$(compare_stream audio "$out/base.a.md5" "$out/new.a.md5" "${range%%:*}")
        ra=$?
        echo "  video: $result_v"
        echo "  audio: $result_a"
        if [ $rv -ne 0 ] || [ $ra -ne 0 ]; then
            [ $status -eq 2 ] || status=1
        fi
    done
done
echo "took $(( $(date +%s) - start )) s to export and compare"
if [ $status -eq 0 ]; then
    echo "all the same"
fi
exit $status
