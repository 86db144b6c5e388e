#!/usr/bin/env bash
# Runs one libFuzzer target over its committed seed corpus and then on new
# inputs until its run or time bound: run_fuzzer.sh <fuzzer> <seeds> <artifacts> <libFuzzer options>...
# New corpus entries go to a scratch directory that is removed at the end, so
# the committed seeds never change; a crashing input is kept in <artifacts>.
# Under CTest the scratch directory is the test's own, $TMPDIR/$TARN_SCRATCH,
# emptied first: what a killed run left there goes with the next run.
set -euo pipefail
fuzzer=$1 seeds=$2 artifacts=$3
shift 3
tmp=${TMPDIR:-/tmp}
if [[ -n "${TARN_SCRATCH:-}" ]]; then
  scratch=$tmp/$TARN_SCRATCH
  mkdir -p "$(dirname "$scratch")"
  # Not a link or a directory someone else made in a shared /tmp.
  if [[ -L "$(dirname "$scratch")" || ! -O "$(dirname "$scratch")" ]]; then
    echo "$(dirname "$scratch") is not this user's directory" >&2
    exit 1
  fi
  rm -rf "$scratch"
  mkdir "$scratch"
else
  scratch=$(mktemp -d "$tmp/tarn-fuzz.XXXXXX")
fi
trap 'rm -rf "$scratch"' EXIT
# The fuzzer's own temporary files go there too.
mkdir "$scratch/corpus"
export TMPDIR=$scratch
mkdir -p "$artifacts"
# A fixed seed: CI explores the same inputs each run, so a failure is the code's, not luck's.
if ! "$fuzzer" -seed=1 -artifact_prefix="$artifacts/" "$@" "$scratch/corpus" "$seeds"; then
  echo "The input that failed is in $artifacts; commit it to $seeds to keep it as a test." >&2
  exit 1
fi
