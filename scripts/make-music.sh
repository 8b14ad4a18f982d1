#!/usr/bin/env bash
# Remakes resources/track.mp3 from the score tools/synth/score.txt: builds morvelin-synth
# (in build-music, or the build folder given as the first argument), renders the score to a
# 44.1 kHz 16-bit stereo WAV file, encodes it, and measures the MP3 as a player decodes it.
# The encoder shifts the level a little, so a second render makes up what the first MP3
# missed. Fails if the MP3 misses -14 LUFS by more than 0.5 LU or peaks above -1 dBTP.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-music}
track=$root/resources/track.mp3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVELIN_TESTS=OFF -DMORVELIN_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" --target morvelin-synth -j2 >/dev/null

# render <loudness target of the render>: renders, encodes, and sets $loudness and $peak of the MP3.
render() {
    "$build/tools/morvelin-synth" "$root/tools/synth/score.txt" "$work/track.wav" "$1" >"$work/listing.txt"
    ffmpeg -nostdin -hide_banner -loglevel error -y -i "$work/track.wav" \
        -codec:a libmp3lame -b:a 192k -metadata title="Morvelin" -metadata artist="Pallisto" "$track"
    local report
    report=$(ffmpeg -nostdin -nostats -hide_banner -i "$track" -af ebur128=peak=true -f null - 2>&1 \
        | awk '/Summary:/ { text = "" } { text = text $0 "\n" } END { printf "%s", text }')
    loudness=$(awk '/^ *I:/ { print $2 }' <<<"$report")
    peak=$(awk '/^ *Peak:/ { print $2 }' <<<"$report")
    echo "MP3: integrated loudness $loudness LUFS, true peak $peak dBTP"
}

render -14
render "$(awk -v i="$loudness" 'BEGIN { printf "%.2f", -14 + (-14 - i) }')"
cat "$work/listing.txt"
bytes=$(ffmpeg -nostdin -v error -i "$track" -f s16le -ac 2 -ar 44100 - | wc -c)
echo "resources/track.mp3: $(awk -v b="$bytes" 'BEGIN { printf "%.3f", b / 4 / 44100 }') s decoded," \
    "$loudness LUFS integrated, true peak $peak dBTP"
if ! awk -v i="$loudness" -v p="$peak" 'BEGIN { exit !(i >= -14.5 && i <= -13.5 && p <= -1) }'; then
    echo "make-music.sh: the MP3 misses -14 LUFS or peaks above -1 dBTP" >&2
    exit 1
fi
