#!/usr/bin/env bash
# Sets up a fresh machine, builds the toolchain and compiles Tarn Script
# sources with tnc: ./run.sh [tnc options] [source...]; with no source, the
# samples in examples/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja >/dev/null
cmake --build "$here/build" >/dev/null
tnc="$here/build/bin/tnc"

args=("$@")
has_source=0
for a in "${args[@]}"; do [[ -f "$a" ]] && has_source=1; done
if ((!has_source)); then
  for f in "$here"/examples/*.tn; do args+=("$f"); done
fi

"$tnc" "${args[@]}"

# Name what was written: each source's output beside it, or the -o file.
output=""
for ((i = 0; i < ${#args[@]}; ++i)); do
  [[ "${args[i]}" == -o ]] && output="${args[i + 1]}"
done
ext=tnc
for a in "${args[@]}"; do
  [[ "$a" == -c ]] && ext=tna
  [[ "$a" == -d ]] && ext=h
done
for a in "${args[@]}"; do
  [[ -f "$a" && "$a" != "$output" ]] || continue
  dir=$(dirname "$a") base=$(basename "$a")
  target=${output:-$dir/${base%.*}.$ext}
  [[ -f "$target" ]] && echo "wrote $target ($(stat -c %s "$target") bytes) from $a"
done
