#!/usr/bin/env bash
# Runs one libFuzzer target over its committed seed corpus and then on new
# inputs until its run or time bound: run_fuzzer.sh <fuzzer> <seeds> <artifacts> <libFuzzer options>...
# New corpus entries go to a scratch directory that is removed at the end, so
# the committed seeds never change; a crashing input is kept in <artifacts>.
set -euo pipefail
fuzzer=$1 seeds=$2 artifacts=$3
shift 3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarn-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$artifacts"
# A fixed seed: CI explores the same inputs each run, so a failure is the code's, not luck's.
if ! "$fuzzer" -seed=1 -artifact_prefix="$artifacts/" "$@" "$scratch" "$seeds"; then
  echo "The input that failed is in $artifacts; commit it to $seeds to keep it as a test." >&2
  exit 1
fi
