#!/usr/bin/env bash
# Takes the README's pictures from the real program under Xvfb: the launcher, the
# production, debug mode with its control window, the red error screen and the export's
# progress window. Each window is captured alone while no other window covers it (the
# screen holds nothing but its windows: no window manager, no desktop); debug mode's
# picture sets the player and the control window side by side.
#   scripts/screenshots.sh [build folder]     (default: build; the program must be built)
# SCREENSHOTS_NO_EXPORT=1 leaves the export's picture out; SCREENSHOTS_WAIT sets how long
# (in seconds, default 60) each wait for a window, a picture or the program's end may last;
# SCREENSHOTS_KEEP=1 keeps the scratch folder, with every picture taken and the program's
# output, and names it.
#
# Every picture is read back before it is kept (scripts/screenshot-checks.sh says what
# each must show). The render window fills the screen and the control window stands over
# its corner: where that window stood, the render window's pixels are the control
# window's until its next frame is drawn, which under Mesa's software renderer on a busy
# machine takes seconds. So a picture of the render window is taken again and again until
# it shows the production (or the error screen), within the bound. The pictures go into
# docs/ only when all of them are right; a wrong one ends the script with status 1 and a
# line naming the picture and what it shows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if [[ -z ${SCREENSHOTS_DISPLAY_READY:-} ]]; then
    exec env SCREENSHOTS_DISPLAY_READY=1 LIBGL_ALWAYS_SOFTWARE=1 \
        xvfb-run -a -s "-screen 0 1280x720x24 +extension GLX +extension RANDR" "$0" "$build"
fi
# shellcheck source=scripts/screenshot-checks.sh
source "$root/scripts/screenshot-checks.sh"

out="$root/docs"
wait_seconds=${SCREENSHOTS_WAIT:-60}
work=$(mktemp -d)
shots="$work/docs"
mkdir -p "$shots"
program=
trap 'if [[ -n $program ]]; then kill "$program" 2>/dev/null || true; fi
      if [[ -n ${SCREENSHOTS_KEEP:-} ]]; then echo "pictures and logs kept in $work" >&2; else rm -rf "$work"; fi' EXIT
cp "$build/morvelin" "$work/morvelin"
cp -r "$root/resources/." "$work/resources"
export SDL_AUDIODRIVER=dummy

runs=0
log=
fail() {
    echo "screenshots.sh: $*" >&2
    if [[ -n $log && -s $log ]]; then
        echo "the program's last lines ($log):" >&2
        tail -n 5 "$log" | sed 's/^/    /' >&2
    fi
    exit 1
}

# Starts the program with the arguments given, with settings of its own (none a run
# before it remembered, and none of the user's touched); its id goes into $program.
start() {
    runs=$((runs + 1))
    log="$work/run-$runs.log"
    XDG_CONFIG_HOME="$work/config-$runs" "$work/morvelin" "$@" >"$log" 2>&1 &
    program=$!
}

# Waits for the program to end by itself, with status 0.
ends() {
    local what=$1 deadline=$((SECONDS + wait_seconds)) status=0
    while kill -0 "$program" 2>/dev/null && [[ $(cut -d' ' -f3 "/proc/$program/stat" 2>/dev/null) != Z ]]; do
        ((SECONDS < deadline)) || fail "the program did not end within $wait_seconds s after $what"
        sleep 0.1
    done
    wait "$program" || status=$?
    program=
    ((status == 0)) || fail "the program ended with status $status after $what"
}

# Waits for a shown window whose whole title matches the pattern (a sed regular
# expression) and puts its id into $id. Several windows may bear one title (the launcher,
# hidden, and a question box, both "Morvelin"): the one shown is taken.
window() {
    local title=$1 deadline=$((SECONDS + wait_seconds)) candidate
    while :; do
        for candidate in $(xwininfo -root -tree | sed -n "s/^ *\(0x[0-9a-f]*\) \"$title\": .*/\1/p"); do
            if xwininfo -id "$candidate" 2>/dev/null | grep -q 'Map State: IsViewable'; then
                id=$candidate
                return 0
            fi
        done
        ((SECONDS < deadline)) || fail "no window titled \"$title\" showed within $wait_seconds s"
        sleep 0.1
    done
}

key() {
    xdotool windowfocus "$1" && xdotool key --delay 30 "$2" || fail "could not press $2 in the window $1"
}

# Captures the window into the picture until the check (a check_ function of
# screenshot-checks.sh, given the picture and the further arguments) passes.
capture() {
    local window=$1 picture=$2 check=$3 deadline=$((SECONDS + wait_seconds)) why
    shift 3
    while :; do
        import -window "$window" "$picture" 2>/dev/null || fail "the window of ${picture#"$work"/} is gone"
        why=$("$check" "$picture" "$@" 2>&1) && return 0
        ((SECONDS < deadline)) || fail "${why#"$picture": } (${picture#"$work"/}, still after $wait_seconds s)"
        sleep 0.5
    done
}

# The timeline's top and bottom rows (TOP:BOTTOM) in the control window's picture: the
# first run of at least 40 rows that are not light in a column a third of the way across
# (the waveform on its dark ground), so that a click finds it wherever the rows above it
# put it.
timeline_middle() {
    local picture=$1 width
    width=$(identify -format '%w' "$picture")
    convert "$picture" -crop "1x+$((width / 3))+0" +repage -colorspace Gray -depth 8 txt:- |
        awk -F'[,:() ]+' 'NR > 1 && !found { if ($3 < 150) { if (!run++) top = $2; bottom = $2 } else if (run >= 40) { print top ":" bottom; found = 1 } else run = 0 }'
}

# Debug mode's pictures: the render window's, then the control window's (raised), then,
# with the control window taken off the screen, the render window's until the production
# shows all over it. $player and $control are the windows.
debug_pictures() {
    local production=$1 control_picture=$2
    xdotool windowraise "$control"
    capture "$control" "$control_picture" check_control
    xdotool windowunmap --sync "$control"
    capture "$player" "$production" check_production "$control_picture"
}

# The player's picture at half its width with the control window beside it, as on a
# screen with room for both.
side_by_side() {
    convert "$1" -resize 960x "$work/player.png"
    convert "$work/player.png" -size 24x1 xc:'#303030' "$2" -background '#303030' -gravity north \
        +append +repage "$3"
    check_debug "$3" 960 || fail "${3#"$work"/} is composed wrong"
}

# Debug mode, windowed, from the launcher the program shows first, for the production
# whose window bears the title given; the music started from the start (Reset, whatever
# the caption of the button beside it says). Sets $player and $control.
debug_mode() {
    window Morvelin
    local launcher=$id
    key "$launcher" alt+d
    key "$launcher" alt+w
    key "$launcher" alt+s
    window "$1"
    player=$id
    window "Morvelin - Control"
    control=$id
    # Without a window manager nothing keeps the control window above the player: raise it
    # for the mouse and for its picture. Once it has drawn itself it takes keys (one sent
    # before may be lost).
    xdotool windowraise "$control"
    capture "$control" "$work/control.png" check_control
    key "$control" ctrl+r
}

# The launcher.
start
window Morvelin
capture "$id" "$shots/launcher.png" check_launcher

# Debug mode with the music moved into the first drop (45 % of the timeline).
debug_mode "Morvelin by Pallisto"
width=$(identify -format '%w' "$work/control.png")
band=$(timeline_middle "$work/control.png")
[[ -n $band ]] || fail "no timeline (a dark band) in the control window's picture"
x=$((10 + (width - 20) * 45 / 100))
y=$(((${band%:*} + ${band#*:}) / 2))
xdotool mousemove --window "$control" "$x" "$y" mousedown 1 mousemove --window "$control" $((x + 2)) "$y" mouseup 1
sleep 4   # the music plays on from there
debug_pictures "$shots/production.png" "$work/control.png"
side_by_side "$shots/production.png" "$work/control.png" "$shots/debug.png"

# A shader that does not build: the red error screen after F5. The installed production
# draws through passes.ini, whose last pass makes the picture; a production without one
# draws with graphics.frag.
if [[ -f $work/resources/passes.ini ]]; then
    broken=$(sed -n 's/^ *shader *= *\([^ ;]*\).*/\1/p' "$work/resources/passes.ini" | tail -n 1)
    [[ -n $broken ]] || fail "resources/passes.ini names no shader"
    printf '// The glow, misspelt.\nvoid mainImage(out vec4 fragColor, in vec2 fragCoord)\n{\n    vec3 colour = glow(iTime);\n    fragColor = vec4(colour, 1.0) * brightness;\n}\n' \
        > "$work/resources/$broken"
else
    broken=graphics.frag
    printf '#version 130\nuniform float iTime;\nvoid main() {\n    vec3 colour = glow(iTime);\n    gl_FragColor = vec4(colour, 1.0) * brightness;\n}\n' \
        > "$work/resources/$broken"
fi
key "$player" F5
capture "$player" "$shots/error.png" check_error
key "$player" Escape
ends "Escape in debug mode's error screen"
cp "$root/resources/$broken" "$work/resources/$broken"

# An imported Shadertoy project of three passes (docs/examples/ink-trails.json) in debug
# mode: its picture after a few seconds of play beside the control window, whose line of
# costs names each pass.
"$work/morvelin" --import-shadertoy "$root/docs/examples/ink-trails.json" "$work/ink" >"$work/import.log" 2>&1 ||
    fail "the import of docs/examples/ink-trails.json failed: $(tail -n 1 "$work/import.log")"
start "$work/ink"
debug_mode "Ink trails by pallisto"
sleep 8   # trails drawn
debug_pictures "$work/ink.png" "$work/control.png"
side_by_side "$work/ink.png" "$work/control.png" "$shots/shadertoy-import.png"
key "$player" Escape
ends "Escape in the imported project's debug mode"

# Keying without an editor (docs/examples/keying): the control window with the fog
# track's curve, a key added by a double click above it (and so selected), a value tried
# with the slider on the fog's annotated range, the camera's tracks under their group.
cp -r "$root/docs/examples/keying" "$work/keying"
start "$work/keying"
debug_mode "Keying by pallisto"
width=$(identify -format '%w' "$work/control.png")
band=$(timeline_middle "$work/control.png")
[[ -n $band ]] || fail "no timeline (a dark band) in the keying production's control window"
# 30 seconds across the timeline (x 10 to its width less 10): the new key at 21 s, high
# on the curve.
xdotool mousemove --window "$control" $((10 + (width - 20) * 70 / 100)) $((${band%:*} + 9)) click --repeat 2 --delay 60 1
sleep 0.5
key "$control" ctrl+r
sleep 2
debug_pictures "$work/keying.png" "$work/control.png"
side_by_side "$work/keying.png" "$work/control.png" "$shots/keying.png"
# The key saved into the scratch copy (Ctrl+S), so that quitting asks nothing: the
# question's Discard has no key of its own to press.
xdotool windowmap --sync "$control"
key "$control" ctrl+s
deadline=$((SECONDS + wait_seconds))
until grep -q 'Saved the sync tracks' "$log"; do
    ((SECONDS < deadline)) || fail "Ctrl+S saved no sync tracks within $wait_seconds s"
    sleep 0.1
done
key "$player" Escape
ends "Escape in the keying production's debug mode"

if [[ -z ${SCREENSHOTS_NO_EXPORT:-} ]]; then
    # The export's progress window ("Exporting " and the output file's name), taken
    # while an export from the launcher runs, then cancelled.
    cd "$work"
    start
    window Morvelin
    key "$id" alt+v
    key "$id" alt+s
    window 'Exporting [^"]*'
    progress=$id
    # A few frames written, so that the window shows its rate and times.
    deadline=$((SECONDS + wait_seconds))
    until (($(grep -c '^[0-9.]* [0-9.]*$' "$log") >= 30)); do
        ((SECONDS < deadline)) || fail "the export wrote fewer than 30 frames in $wait_seconds s"
        sleep 0.2
    done
    xdotool windowraise "$progress"
    capture "$progress" "$shots/export.png" check_export
    key "$progress" Escape
    ends "Escape in the export's progress window"
fi

cp "$shots"/*.png "$out/"
echo "pictures written to $out: $(cd "$shots" && echo *.png)"
