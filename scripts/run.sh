#!/usr/bin/env bash
# Installs what is missing, builds, and starts the launcher. The program is build/morvelin;
# where ~/.local/bin exists and is on PATH, a link there lets a shell call it "morvelin".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DMORVELIN_TESTS=OFF -DMORVELIN_BENCHMARKS=OFF

# Only a link of ours is ever there to replace: any other file of that name is the user's.
bin="$HOME/.local/bin"
link="$bin/morvelin"
program="$root/build/morvelin"
if [[ -d $bin && ":$PATH:" == *":$bin:"* ]]; then
    if [[ ! -e $link && ! -L $link ]]; then
        ln -s "$program" "$link"
        echo "run.sh: linked $link to $program: \"morvelin\" now runs this build" >&2
    elif [[ ! -L $link || $(readlink "$link") != "$program" ]]; then
        echo "run.sh: $link is not this build's link and stays as it is; this build is $program" >&2
    fi
fi
exec "$program" "$@"
