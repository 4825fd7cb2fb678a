#!/usr/bin/env bash
# Set-up, build, then the main job through `cvx`: without arguments a sample
# document is printed on the sample raster printer and cvx says where the
# printer stream went; with arguments they are the cvx command to run (from
# the folder the script was called in, so that relative paths hold).
set -euo pipefail
here="$(pwd)"
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
"./scripts/setup.sh"
cmake -S . -B build -G Ninja >/dev/null
# Only what cvx needs (its modules and the sample printers' drivers), not
# the tests and benchmarks.
cmake --build build -j "$(nproc)" --target cvx
cd "$here"
if [ $# -eq 0 ]; then
  set -- print "CVX Raster" "$top/models/documents/shapes.emf"
fi
exec "$top/build/bin/cvx" "$@"
