#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test.
# TARN_BUILD_DIR and TARN_CMAKE_FLAGS choose another build (CI's sanitizer build uses them).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
build=${TARN_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja ${TARN_CMAKE_FLAGS:-}
cmake --build "$build"
export TZ=Europe/Berlin
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
