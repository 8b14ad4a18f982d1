#!/usr/bin/env bash
# Remakes resources/pallisto.ico (16 to 256 px) from resources/source/pallisto.svg.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=(256 128 64 48 32 24 16)
for size in "${sizes[@]}"; do
    rsvg-convert -w "$size" -h "$size" "$root/resources/source/pallisto.svg" -o "$work/$size.png"
done
pictures=()
for size in "${sizes[@]}"; do
    pictures+=("$work/$size.png")
done
# Plain bitmaps in every size, 256 px included: SDL_image reads no PNG-packed entries.
icotool --create --output="$root/resources/pallisto.ico" "${pictures[@]}"
