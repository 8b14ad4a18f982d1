#!/usr/bin/env bash
# What each of the README's pictures must show, read back from its pixels: the launcher
# and the export's progress window are dialogs of a dialog's size, mostly the window grey;
# the production is the render window's size and its picture, not the control window's
# grey (a capture taken before the render window has drawn over the place where the
# control window was holds that window's pixels); the error screen is red with light
# text; debug mode's picture is one production and one control window side by side.
#
# scripts/screenshots.sh sources this file; run on its own it checks one picture:
#   scripts/screenshot-checks.sh KIND PICTURE [ARGUMENTS]
#     launcher PICTURE | export PICTURE | control PICTURE | error PICTURE
#     production PICTURE [CONTROL_PICTURE]   (the control window's capture, to tell them apart)
#     debug PICTURE PLAYER_WIDTH            (the player's part, on the left, is that wide)
# Each check prints nothing and returns 0 when the picture is right, else prints what is
# wrong with it, naming the picture, and returns 1.

# The share of the picture's pixels, in percent, for which the -fx expression is 1. The
# picture is sampled (whole pixels picked, none blended) down to at most 640 pixels a
# side, so that a thin stroke of text keeps its colour and a check takes a moment.
screenshot_share() {
    convert "$1" -alpha off -colorspace sRGB -sample '640x640>' -fx "$2" -format '%[fx:100*mean]' info:
}

# Qt's window grey and the white of its lists and fields: light and without colour.
screenshot_grey='r>0.8&&abs(r-g)<0.03&&abs(g-b)<0.03'

# The error screen's ground, which no production's picture is made of.
screenshot_red='r>0.8&&g<0.2&&b<0.2'

# True when the number A is below B (both may have decimals).
screenshot_below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

screenshot_size() { identify -format '%w %h\n' "$1"; }

screenshot_fail() {
    echo "$1: $2" >&2
    return 1
}

# A dialog: a size in the bounds given and mostly the window grey.
screenshot_dialog() {
    local picture=$1 what=$2 min_w=$3 max_w=$4 min_h=$5 max_h=$6 w h grey
    [[ -f $picture ]] || { screenshot_fail "$picture" "no such picture"; return 1; }
    read -r w h < <(screenshot_size "$picture")
    if ((w < min_w || w > max_w || h < min_h || h > max_h)); then
        screenshot_fail "$picture" "${w}x$h is not the size of $what (${min_w}-${max_w} x ${min_h}-${max_h})"
        return 1
    fi
    grey=$(screenshot_share "$picture" "$screenshot_grey")
    if screenshot_below "$grey" 50; then
        screenshot_fail "$picture" "only $grey % of it is the window grey: it is not $what"
        return 1
    fi
}

check_launcher() { screenshot_dialog "$1" "the launcher" 250 900 250 900; }
check_export() { screenshot_dialog "$1" "the export's progress window" 200 1000 60 400; }

# The control window: wide, and at least a fifth of it grey (its waveform is dark).
check_control() {
    local picture=$1 w h grey
    [[ -f $picture ]] || { screenshot_fail "$picture" "no such picture"; return 1; }
    read -r w h < <(screenshot_size "$picture")
    ((w >= 500 && h >= 200)) || { screenshot_fail "$picture" "${w}x$h is too small for the control window"; return 1; }
    grey=$(screenshot_share "$picture" "$screenshot_grey")
    if screenshot_below "$grey" 20; then
        screenshot_fail "$picture" "only $grey % of it is the window grey: it is not the control window"
        return 1
    fi
}

# The production's picture: not the window grey (a control window left on it is half of
# its width and grey), not the error screen's red, not one flat colour (black before the first frame, or a single
# colour), and, given the control window's capture, different from it where it stood.
check_production() {
    local picture=$1 control=${2:-} w h cw ch grey red spread distance
    [[ -f $picture ]] || { screenshot_fail "$picture" "no such picture"; return 1; }
    read -r w h < <(screenshot_size "$picture")
    ((w >= 320 && h >= 180)) || { screenshot_fail "$picture" "${w}x$h is too small for the render window"; return 1; }
    grey=$(screenshot_share "$picture" "$screenshot_grey")
    if ! screenshot_below "$grey" 8; then
        screenshot_fail "$picture" "$grey % of it is the window grey: it shows a Qt window, not the production"
        return 1
    fi
    red=$(screenshot_share "$picture" "$screenshot_red")
    if ! screenshot_below "$red" 50; then
        screenshot_fail "$picture" "$red % of it is pure red: it is the error screen, not the production"
        return 1
    fi
    spread=$(convert "$picture" -alpha off -sample '640x640>' -format '%[fx:100*standard_deviation]' info:)
    if screenshot_below "$spread" 4; then
        screenshot_fail "$picture" "it is nearly one flat colour (spread $spread %): the production has not drawn"
        return 1
    fi
    [[ -n $control ]] || return 0
    read -r cw ch < <(screenshot_size "$control")
    if ((cw == w && ch == h)); then
        screenshot_fail "$picture" "it is the control window's size, ${w}x$h, not the render window's"
        return 1
    fi
    ((cw <= w && ch <= h)) || return 0
    # compare prints the normalised distance in parentheses; its status is 1 for pictures
    # that differ, which is what is wanted here.
    distance=$(convert "$picture" -crop "${cw}x$ch+0+0" +repage png:- |
        compare -metric RMSE "$control" - null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p') || true
    if [[ -z $distance ]] || screenshot_below "$distance" 0.08; then
        screenshot_fail "$picture" "where the control window stood it still shows the control window (distance ${distance:-unknown})"
        return 1
    fi
}

# The error screen: a red ground (the clear colour is pure red) and the log's text on it
# (yellow: any light colour).
check_error() {
    local picture=$1 w h red light
    [[ -f $picture ]] || { screenshot_fail "$picture" "no such picture"; return 1; }
    read -r w h < <(screenshot_size "$picture")
    ((w >= 320 && h >= 180)) || { screenshot_fail "$picture" "${w}x$h is too small for the render window"; return 1; }
    red=$(screenshot_share "$picture" "$screenshot_red")
    if screenshot_below "$red" 60; then
        screenshot_fail "$picture" "only $red % of it is red: it is not the error screen"
        return 1
    fi
    # Text of any light colour stands out of the pure red by its green.
    light=$(screenshot_share "$picture" 'g>0.5')
    if screenshot_below "$light" 0.3; then
        screenshot_fail "$picture" "red, but only $light % of it is text: the error screen shows no log"
        return 1
    fi
}

# Debug mode's picture: the production on the left, PLAYER_WIDTH wide, and one control
# window on the right.
check_debug() {
    local picture=$1 player_width=$2 w h part why
    [[ -f $picture ]] || { screenshot_fail "$picture" "no such picture"; return 1; }
    read -r w h < <(screenshot_size "$picture")
    ((w > player_width + 500)) || { screenshot_fail "$picture" "${w}x$h has no room for a control window beside the production"; return 1; }
    part=$(mktemp --suffix .png)
    convert "$picture" -crop "${player_width}x$h+0+0" +repage "$part"
    if ! why=$(check_production "$part" 2>&1); then
        rm -f "$part"
        screenshot_fail "$picture" "its left part, ${player_width} wide, is not the production: ${why#*: }"
        return 1
    fi
    convert "$picture" -crop "$((w - player_width))x$h+${player_width}+0" +repage -trim +repage "$part"
    if ! check_control "$part" 2>/dev/null; then
        rm -f "$part"
        screenshot_fail "$picture" "its right part is not the control window"
        return 1
    fi
    rm -f "$part"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    set -euo pipefail
    kinds="launcher export control production error debug"
    if (($# < 2)) || [[ " $kinds " != *" $1 "* ]]; then
        echo "usage: $0 {${kinds// /|}} PICTURE [ARGUMENTS]" >&2
        exit 2
    fi
    kind=$1
    shift
    "check_$kind" "$@"
fi
