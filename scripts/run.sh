#!/usr/bin/env bash
# Set-up, build, then the main job of the sample printer through `cvx`.
set -euo pipefail
cd "$(dirname "$0")/.."
"./scripts/setup.sh"
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
exec build/bin/cvx "$@"
