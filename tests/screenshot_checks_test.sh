#!/usr/bin/env bash
# scripts/screenshot-checks.sh against pictures made here with ImageMagick, each standing
# for a capture the screenshot script has taken: the right ones pass, and the wrong ones
# the README once carried (the control window in place of the production, two control
# windows side by side, a red screen without its log) fail, each naming its picture.
#   tests/screenshot_checks_test.sh scripts/screenshot-checks.sh
set -uo pipefail
checks=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# The control window: Qt's grey, a dark timeline band and a white list.
convert -size 1130x400 xc:'#efefef' -fill '#1d1d1d' -draw 'rectangle 10,57 1120,161' \
    -fill white -draw 'rectangle 10,210 1120,340' -fill '#3d8ed6' -draw 'rectangle 10,90 1120,130' control.png
# The production: a colourful, dark picture of the render window's size.
convert -size 1280x720 -seed 7 plasma:purple-black -blur 0x2 production.png
# The render window before it has drawn over the control window: its pixels where the
# control window stood, black elsewhere.
convert -size 1280x720 xc:black control.png -composite stale.png
convert -size 1280x720 xc:black black.png
# The error screen: pure red with lines of yellow "text" (strokes a few pixels high).
convert -size 1280x720 xc:red -fill '#ffff00' \
    -draw 'rectangle 40,40 700,52' -draw 'rectangle 80,70 600,82' -draw 'rectangle 40,100 800,112' \
    -draw 'rectangle 80,130 650,142' -draw 'rectangle 40,160 900,172' error.png
convert -size 1280x720 xc:red plainred.png
# A dialog.
convert -size 360x374 xc:'#efefef' -fill white -draw 'rectangle 20,30 340,60' -fill black \
    -draw 'rectangle 30,40 200,48' launcher.png
convert -size 382x134 xc:'#efefef' -fill '#3d8ed6' -draw 'rectangle 10,10 100,30' export.png
# Debug mode's picture as the script composes it, and the one the README had: the stale
# capture (a control window) beside the control window.
side_by_side() {
    convert "$1" -resize 960x player.png
    convert player.png -size 24x1 xc:'#303030' control.png -background '#303030' -gravity north +append +repage "$2"
}
side_by_side production.png debug.png
side_by_side stale.png two-controls.png

failures=0
# expect pass|fail KIND PICTURE [ARGUMENTS] [-- TEXT the message must hold]
expect() {
    local want=$1 text=
    shift
    local args=()
    while (($#)); do
        if [[ $1 == -- ]]; then text=$2; break; fi
        args+=("$1")
        shift
    done
    local output status=0
    output=$("$checks" "${args[@]}" 2>&1) || status=$?
    if [[ $want == pass && $status -ne 0 ]]; then
        echo "FAIL: ${args[*]} should pass; it said: $output"
        failures=$((failures + 1))
    elif [[ $want == fail && $status -eq 0 ]]; then
        echo "FAIL: ${args[*]} should fail; it passed"
        failures=$((failures + 1))
    elif [[ $want == fail && ( $output != "${args[1]}: "* || $output != *"$text"* ) ]]; then
        echo "FAIL: ${args[*]} should name the picture and say \"$text\"; it said: $output"
        failures=$((failures + 1))
    else
        echo "ok: $want ${args[*]}${output:+ ($output)}"
    fi
}

expect pass launcher launcher.png
expect fail launcher production.png -- "not the size of the launcher"
expect fail launcher stale.png -- "not the size of the launcher"
expect pass export export.png
expect fail export black.png -- "not the size"
expect pass control control.png
expect fail control production.png -- "not the control window"
expect pass production production.png
expect pass production production.png control.png
expect fail production stale.png control.png -- "shows a Qt window"
expect fail production control.png -- "shows a Qt window"
expect fail production black.png -- "nearly one flat colour"
expect fail production error.png control.png -- "it is the error screen"
# The control window's size is no render window's.
convert -size 1130x400 -seed 3 plasma:purple-black wrongsize.png
expect fail production wrongsize.png wrongsize.png -- "the control window's size"
expect pass error error.png
expect fail error plainred.png -- "shows no log"
expect fail error production.png -- "it is not the error screen"
expect fail error stale.png -- "it is not the error screen"
expect pass debug debug.png 960
expect fail debug two-controls.png 960 -- "its left part, 960 wide, is not the production"
expect fail debug production.png 960 -- "no room for a control window"

if ((failures)); then
    echo "$failures of the checks judged wrong"
    exit 1
fi
