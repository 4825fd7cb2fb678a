#!/usr/bin/env bash
# Installs what the build and the tests need, from Debian packages, and only
# what is missing. Runs apt-get update at most once. With --fuzz, also clang
# and its libFuzzer runtime for the fuzz targets (-DCVX_FUZZ=ON); with
# --bench, also Ghostscript, the print benchmark's peer (bench/print_bench.cpp),
# and Little CMS, the colour look-up's peer (bench/imaging_bench.cpp).
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config zlib1g-dev libgtest-dev libgmock-dev
          libbenchmark-dev libpugixml-dev libcairo2-dev fonts-dejavu-core libuemf-dev
          libmspack-dev ccache gcab python3-pil libsnmp-dev)
for arg in "$@"; do
  case "$arg" in
    --fuzz) packages+=(clang libclang-rt-dev) ;;
    --bench) packages+=(ghostscript liblcms2-dev) ;;
  esac
done
# One query for all of them (a query per package takes seconds).
status=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  if [[ $'\n'"$status"$'\n' != *$'\n'"$p install ok installed"$'\n'* ]]; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if ! $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
