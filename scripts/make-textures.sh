#!/usr/bin/env bash
# Remakes resources/textures/credits.png and outline.png from the texts in resources/source/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
font=/usr/share/fonts/truetype/firacode/FiraCode-Regular.ttf   # Debian's fonts-firacode
source="$root/resources/source"
out="$root/resources/textures"
mkdir -p "$out"
/usr/bin/convert -background none -fill '#ffe9a8' -font "$font" -pointsize 28 \
    label:"$(cat "$source/greetings.txt")" "$out/credits.png"
/usr/bin/convert -background none -fill none -stroke '#7fe3ff' -strokewidth 3 -font "$font" -pointsize 140 \
    label:"$(cat "$source/title.txt")" "$out/outline.png"
