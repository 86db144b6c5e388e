#!/usr/bin/env bash
# Installs the Debian packages that are missing; a second run installs nothing.
#   scripts/deps.sh          what the programs and libraries need to build and run (run.sh)
#   scripts/deps.sh --tests  that, and what the tests and benchmarks need (test.sh)
set -euo pipefail
# The libraries' build uses the -dev headers of bzip2, GD and OpenSSL; the
# engine reaches GD and OpenSSL by name at run time.
packages=(g++ cmake ninja-build pkg-config libbz2-dev libgd-dev libssl-dev)
if [[ "${1:-}" == --tests ]]; then
  # GoogleTest and Google Benchmark; the commands and data the tests check
  # against; clang for the fuzz targets.
  packages+=(googletest libgtest-dev libbenchmark-dev openssl bzip2 tar python3 fonts-dejavu-core
             python3-nltk wamerican clang libclang-rt-14-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
