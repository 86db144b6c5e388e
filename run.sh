#!/usr/bin/env bash
# Sets up a fresh machine, builds the programs and the builtin libraries (no
# tests) and compiles Tarn Script sources with tnc:
#   ./run.sh [tnc options] [source...]    with no source, the pages in examples/
# TARN_BUILD_DIR, TARN_CMAKE_FLAGS and TARN_JOBS as in test.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/scripts/steps.sh"
job_count >/dev/null
build=${TARN_BUILD_DIR:-build}
[[ "$build" == /* ]] || build=$here/$build

"$here/scripts/deps.sh"
# shellcheck disable=SC2086  # the flags are words
configure "$build" ${TARN_CMAKE_FLAGS:-}
build "$build" deliverables

# The options come first, as tnc reads them: letters that take a value take
# the next argument; the first argument that is no option begins the sources.
args=("$@")
output="" paths=() ext=tnc first=${#args[@]}
for ((i = 0; i < ${#args[@]}; ++i)); do
  a=${args[i]}
  if [[ "$a" != -* ]]; then first=$i; break; fi
  [[ "$a" == --* ]] && continue
  for ((k = 1; k < ${#a}; ++k)); do
    case ${a:k:1} in
      d) ext=h ;;
      c) [[ $ext == h ]] || ext=tna ;;
      o) output=${args[i + 1]:-} paths+=($((i + 1))); ((++i)); break ;;
      B) paths+=($((i + 1))); ((++i)); break ;;
      [CDOPWXpw]) ((++i)); break ;;
    esac
  done
done
if ((first == ${#args[@]})); then
  # The examples include their parts by paths from the top directory: compile
  # from there, with the paths given to -o and -B kept as they were meant.
  for at in "${paths[@]}"; do
    [[ -z "${args[at]:-}" || "${args[at]}" == /* ]] || args[at]=$PWD/${args[at]}
  done
  [[ -z "$output" || "$output" == /* ]] || output=$PWD/$output
  cd "$here"
  for f in examples/*.tn; do args+=("$f"); done
fi

# Each source's output: the -o file, else the source up to its last '.' with
# the extension of the mode. Only files this run changed are named.
declare -A before origin count
targets=()
for ((i = first; i < ${#args[@]}; ++i)); do
  target=${output:-${args[i]%.*}.$ext}
  if [[ -z "${count[$target]:-}" ]]; then
    targets+=("$target")
    before[$target]=$(stat -c '%i %y %s' -- "$target" 2>/dev/null || echo none)
  fi
  origin[$target]=${args[i]}
  count[$target]=$((${count[$target]:-0} + 1))
done

status=0
"$build/bin/tnc" "${args[@]}" || status=$?
for target in "${targets[@]}"; do
  [[ -f "$target" ]] || continue
  [[ "$(stat -c '%i %y %s' -- "$target")" != "${before[$target]}" ]] || continue
  from=""
  ((count[$target] > 1)) || from=" from ${origin[$target]}"
  echo "wrote $target ($(stat -c %s -- "$target") bytes)$from"
done
exit "$status"
