#!/usr/bin/env bash
# Builds everything and runs every test.
#
#   ./test.sh [BUILD_DIR [CMAKE_OPTION...]]     (default: build)
#
# The DOS tests run ORVIK.COM under DOSBox; it is installed when missing.
set -euo pipefail
cd "$(dirname "$0")"
build=${1:-build}
shift || true

if ! command -v dosbox >/dev/null; then
  echo "test.sh: installing dosbox" >&2
  sudo=; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q dosbox
fi

cmake -S . -B "$build" "$@"
cmake --build "$build" --parallel
ctest --test-dir "$build" --output-on-failure --parallel 2
