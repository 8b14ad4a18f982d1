#!/usr/bin/env bash
# Configures and builds one build tree: build.sh <folder> [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$1
shift
if [[ ! -f "$folder/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$folder" "$@"
fi
cmake --build "$folder" --parallel "$(nproc)"
