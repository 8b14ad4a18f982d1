#!/usr/bin/env bash
# Takes the README's pictures from the real program under Xvfb: the launcher, the
# production, debug mode with its control window, the red error screen and the export's
# progress window. Each window is captured alone while no other window covers it (the
# screen holds nothing but its windows: no window manager, no desktop); debug mode's
# picture sets the player and the control window side by side.
#   scripts/screenshots.sh [build folder]     (default: build; the program must be built)
# SCREENSHOTS_NO_EXPORT=1 leaves the export's picture out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if [[ -z ${SCREENSHOTS_DISPLAY_READY:-} ]]; then
    exec env SCREENSHOTS_DISPLAY_READY=1 LIBGL_ALWAYS_SOFTWARE=1 \
        xvfb-run -a -s "-screen 0 1280x720x24 +extension GLX +extension RANDR" "$0" "$build"
fi

out="$root/docs"
mkdir -p "$out"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$build/morvelin" "$work/morvelin"
cp -r "$root/resources/." "$work/resources"
export SDL_AUDIODRIVER=dummy
# Each run starts from a launcher that remembers nothing: it keeps the mode and Windowed.
fresh() { mktemp -d "$work/config.XXXXXX"; }

window() {   # waits for a visible window whose title matches, prints its id
    for _ in $(seq 200); do
        id=$(xwininfo -root -tree | sed -n "s/^ *\(0x[0-9a-f]*\) \"$1\".*/\1/p" | head -1)
        if [[ -n $id ]] && xwininfo -id "$id" | grep -q IsViewable; then
            echo "$id"
            return
        fi
        sleep 0.1
    done
    echo "no window \"$1\"" >&2
    return 1
}
key() { xdotool windowfocus "$1"; xdotool key --delay 30 "$2"; }

# The launcher.
XDG_CONFIG_HOME=$(fresh) "$work/morvelin" >/dev/null 2>&1 &
launcher=$(window Morvelin)
sleep 0.5
import -window "$launcher" "$out/launcher.png"

# Debug mode, windowed, with the music started and moved into the first drop.
key "$launcher" alt+d
key "$launcher" alt+w
key "$launcher" alt+s
player=$(window "Morvelin by Pallisto")
control=$(window "Morvelin - Control")
# Without a window manager nothing keeps the control window above the player: raise it
# for the mouse and for its picture.
xdotool windowraise "$control"
key "$control" ctrl+r
sleep 1
# The slider's handle starts at the left; 45 % of the way is the first drop.
xdotool mousemove --window "$control" 16 87 mousedown 1
for x in 60 120 180 240 280; do xdotool mousemove --window "$control" "$x" 87; done
xdotool mouseup 1
sleep 4
# The control window, raised above the player, first; then it is taken off the screen
# (unmapped) while the player's pictures are taken, so that nothing covers them.
xdotool windowraise "$control"
sleep 0.5
import -window "$control" "$work/control.png"
xdotool windowunmap --sync "$control"
sleep 1
import -window "$player" "$out/production.png"
# Debug mode: the player's window with the control window beside it, as on a screen
# with room for both.
convert "$out/production.png" -resize 960x "$work/player.png"
convert "$work/player.png" -size 24x1 xc:'#303030' "$work/control.png" -background '#303030' -gravity north \
    +append "$out/debug.png"

# A shader that does not build: the red error screen after F5.
printf '#version 130\nuniform float iTime;\nvoid main() {\n    vec3 colour = glow(iTime);\n    gl_FragColor = vec4(colour, 1.0) * brightness;\n}\n' \
    > "$work/resources/graphics.frag"
key "$player" F5
sleep 2
import -window "$player" "$out/error.png"
key "$player" Escape
wait
cp -r "$root/resources/graphics.frag" "$work/resources/graphics.frag"

# An imported Shadertoy project of three passes (docs/examples/ink-trails.json) in debug
# mode: its picture after a few seconds of play beside the control window, whose line of
# costs names each pass.
XDG_CONFIG_HOME=$(fresh) "$work/morvelin" --import-shadertoy "$root/docs/examples/ink-trails.json" "$work/ink" >/dev/null
XDG_CONFIG_HOME=$(fresh) "$work/morvelin" "$work/ink" >/dev/null 2>&1 &
launcher=$(window Morvelin)
key "$launcher" alt+d
key "$launcher" alt+w
key "$launcher" alt+s
player=$(window "Ink trails by pallisto")
control=$(window "Morvelin - Control")
xdotool windowraise "$control"
sleep 1
key "$control" ctrl+r
sleep 8
xdotool windowraise "$control"
sleep 0.5
import -window "$control" "$work/control.png"
xdotool windowunmap --sync "$control"
sleep 1
import -window "$player" "$work/ink.png"
convert "$work/ink.png" -resize 960x "$work/player.png"
convert "$work/player.png" -size 24x1 xc:'#303030' "$work/control.png" -background '#303030' -gravity north \
    +append "$out/shadertoy-import.png"
key "$player" Escape
wait

# Keying without an editor (docs/examples/keying): the control window with the fog
# track's curve, a key added by a double click above it (and so selected), a value tried
# with the slider on the fog's annotated range, the camera's tracks under their group.
cp -r "$root/docs/examples/keying" "$work/keying"
XDG_CONFIG_HOME=$(fresh) "$work/morvelin" "$work/keying" >/dev/null 2>&1 &
launcher=$(window Morvelin)
key "$launcher" alt+d
key "$launcher" alt+w
key "$launcher" alt+s
player=$(window "Keying by pallisto")
control=$(window "Morvelin - Control")
xdotool windowraise "$control"
sleep 3
# 30 seconds across the timeline (x 10 to 630): the new key at 21 s, high on the curve.
xdotool mousemove --window "$control" 445 66 click --repeat 2 --delay 60 1
sleep 0.5
key "$control" ctrl+r
sleep 2
xdotool windowraise "$control"
sleep 0.5
import -window "$control" "$work/control.png"
xdotool windowunmap --sync "$control"
sleep 1
import -window "$player" "$work/keying.png"
convert "$work/keying.png" -resize 960x "$work/player.png"
convert "$work/player.png" -size 24x1 xc:'#303030' "$work/control.png" -background '#303030' -gravity north \
    +append "$out/keying.png"
key "$player" Escape
# Quitting with the key not saved asks first: Discard.
question=$(window Morvelin)
key "$question" alt+d
wait

[[ -n ${SCREENSHOTS_NO_EXPORT:-} ]] && exit 0
# The export's progress window ("Exporting " and the output file's name), taken while
# an export from the launcher runs, then cancelled. A program without that window
# leaves the picture out and says so.
cd "$work"
XDG_CONFIG_HOME=$(fresh) "$work/morvelin" >/dev/null 2>&1 &
exporter=$!
launcher=$(window Morvelin)
key "$launcher" alt+v
key "$launcher" alt+s
if progress=$(window "Exporting morvelin-by-pallisto.mp4" 2>/dev/null); then
    # The preview opens once the export has started, centred over the progress window.
    window "Morvelin by Pallisto" >/dev/null
    xdotool windowraise "$progress"
    sleep 10   # a few frames written, so the window shows its rate and times
    import -window "$progress" "$out/export.png"
    key "$progress" Escape
    wait "$exporter" || true
else
    echo "no export progress window: docs/export.png not taken" >&2
    kill "$exporter" 2>/dev/null || true
    wait "$exporter" 2>/dev/null || true
fi
echo "pictures written to $out"
