#!/usr/bin/env bash
# Installs what the build needs and is missing; a second run installs nothing.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config googletest libgtest-dev libbenchmark-dev
          libbz2-dev libgd-dev libssl-dev openssl bzip2 tar python3 fonts-dejavu-core
          python3-nltk wamerican clang libclang-rt-14-dev)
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
