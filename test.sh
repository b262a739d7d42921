#!/usr/bin/env bash
# Builds everything and runs every test.
#
#   ./test.sh [BUILD_DIR [CMAKE_OPTION...]]     (default: build)
#
# What the tests need and a fresh machine may lack is installed with apt-get:
# DOSBox to run ORVIK.COM, dosfstools and mtools for a full floppy image,
# zip, unzip, lintian and man-db to make and check the packages.
set -euo pipefail
cd "$(dirname "$0")"
build=${1:-build}
shift || true

# command:package for each tool the tests use
needed=(dosbox:dosbox mkfs.fat:dosfstools mcopy:mtools zip:zip unzip:unzip lintian:lintian
        man:man-db)
missing=()
for pair in "${needed[@]}"; do
  PATH=$PATH:/usr/sbin:/sbin command -v "${pair%%:*}" >/dev/null || missing+=("${pair#*:}")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "test.sh: installing ${missing[*]}" >&2
  sudo=; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi

cmake -S . -B "$build" -DORVIK_TESTS=ON "$@"
cmake --build "$build" --parallel
ctest --test-dir "$build" --output-on-failure --parallel 2
