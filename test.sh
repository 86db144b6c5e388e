#!/usr/bin/env bash
# Sets up a fresh machine with the test packages too, builds everything
# (programs, libraries, tests, benchmarks) and runs every test: progress, then
# the failures in full and the summary.
# TARN_BUILD_DIR and TARN_CMAKE_FLAGS choose another build (CI's sanitizer build
# uses them); TARN_JOBS caps the compiles and the tests that run at once.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/steps.sh
parallel=$(job_count)
scripts/deps.sh --tests
build=${TARN_BUILD_DIR:-build}
# shellcheck disable=SC2086  # the flags are words
configure "$build" ${TARN_CMAKE_FLAGS:-}
build "$build"

echo "Testing in $build"
export TZ=Europe/Berlin
tests=(ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$parallel")
if [[ -t 1 ]]; then
  "${tests[@]}" --progress
else
  "${tests[@]}" | condense "tests done"
fi
