#!/usr/bin/env bash
# Builds everything and runs every test.
#
#   ./test.sh [BUILD_DIR [CMAKE_OPTION...]]     (default: build)
#
# Needs g++ and CMake. What the tests and .ci/run need besides, and a fresh
# Debian lacks, is installed with apt-get (as root, or through sudo):
# GoogleTest; clang with its sanitizer and fuzzer runtimes; valgrind and
# time for the benchmark; NASM to assemble ORVIK.COM; DOSBox to run it, and
# Unicorn to run it in-process; dosfstools and mtools for a full floppy
# image; zip, dpkg-dev, unzip, lintian and man-db to make and check the
# packages.
set -euo pipefail
cd "$(dirname "$0")"
build=${1:-build}
shift || true

needed=(libgtest-dev clang libclang-rt-dev valgrind time dosbox dosfstools mtools zip dpkg-dev
        unzip lintian man-db libunicorn-dev nasm)
missing=()
for package in "${needed[@]}"; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q ' installed$' ||
    missing+=("$package")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "test.sh: about to install, with apt-get, what the tests need: ${missing[*]}" >&2
  sudo=; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  # How much that is, as apt-get reckons it, before it is fetched.
  size=$($sudo apt-get install --assume-no "${missing[@]}" 2>/dev/null |
         sed -n 's/^Need to get \([^/]*\)\(\/.*\)\{0,1\} of archives.*/\1 to download/p
                 s/^After this operation, \(.*\) of additional disk space.*/\1 on disk/p' |
         paste -sd, || true)
  [ -z "$size" ] || echo "test.sh: that is ${size/,/, }" >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi

cmake -S . -B "$build" -DORVIK_TESTS=ON "$@"
cmake --build "$build" --parallel
ctest --test-dir "$build" --output-on-failure --parallel 2
