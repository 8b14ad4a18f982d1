#!/usr/bin/env bash
# Installs what is missing, builds, and starts the launcher.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DMORVELIN_TESTS=OFF -DMORVELIN_BENCHMARKS=OFF
exec "$root/build/morvelin" "$@"
