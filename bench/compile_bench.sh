#!/usr/bin/env bash
# Times tnc1, tnasm and the whole tnc on generated Tarn Script sources of both
# workloads at several sizes, and luac5.4 on Lua programs of the same shape and
# size, in one run; prints the tables and whether each goal is met.
#
# usage: bench/compile_bench.sh [--floor] [--profile]
#   BIN_DIR    take tnc1, tnasm and tnc from here instead of building them
#   BUILD_DIR  build tree (default: build); the programs are built there
#   SIZES      source sizes in bytes (default: "1048576 8388608 67108864"; or BYTES)
#   WORKLOADS  "code pages" (default; or WORKLOAD): code-heavy, and mostly HTML
#              as real pages are
#   RUNS       rounds at sizes under 32 MiB (default: 5)
#   LARGE_RUNS rounds at 32 MiB and more (default: 3)
#   WORK_DIR   sources and outputs (default: BUILD_DIR/bench-compile); the
#              generated sources are kept there for the next run
#   --floor    also times a trivial pass over the source (read it, write as
#              many bytes) and the least reader and writer of the assembly text
#   --profile  also runs tnc1 and tnasm under callgrind on 1 MiB sources and
#              prints the functions with the most instructions
#
# A quick run: SIZES="1048576 8388608" RUNS=3 bench/compile_bench.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
floor=0
profile=0
for arg in "$@"; do
  case $arg in
    --floor) floor=1 ;;
    --profile) profile=1 ;;
    *) echo "usage: $0 [--floor] [--profile]" >&2; exit 2 ;;
  esac
done

# Debian packages for the benchmark only: the yardstick compiler and the profiler.
need=()
dpkg -s lua5.4 >/dev/null 2>&1 || need+=(lua5.4)
[ "$profile" = 1 ] && ! command -v valgrind >/dev/null && need+=(valgrind)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

if [ -n "${BIN_DIR:-}" ]; then
  bin=$(cd "$BIN_DIR" && pwd)
else
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target tnc1 tnasm tnc >/dev/null
  bin=$build/bin
fi

work=${WORK_DIR:-$build/bench-compile}
mkdir -p "$work/nolib" "$work/tmp"
work=$(cd "$work" && pwd)
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# tnc loads no builtin library (an empty directory), so that it does the same
# work as tnc1 and tnasm; its assembly text goes to the working directory.
export TNC_LIB=$work/nolib TMPDIR=$work/tmp
export BIN=$bin WORK=$work GEN=$root/bench/gen_source.py
export SIZES=${SIZES:-${BYTES:-1048576 8388608 67108864}} WORKLOADS=${WORKLOADS:-${WORKLOAD:-code pages}}
export RUNS=${RUNS:-5} LARGE_RUNS=${LARGE_RUNS:-3}
g++ -O2 -std=c++20 -o "$work/run_usage" "$root/bench/run_usage.cpp"
export RUN_USAGE=$work/run_usage
if [ "$floor" = 1 ]; then
  g++ -O2 -std=c++20 -o "$work/text_pass" "$root/bench/text_pass.cpp"
  export TEXT_PASS=$work/text_pass
fi

from="given programs"
[ -n "${BIN_DIR:-}" ] || from="built at $(git -C "$root" rev-parse --short HEAD 2>/dev/null)"
echo "Programs from $bin ($from), $(date -u '+%d %B %Y, %H:%M UTC')."
echo "Machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'),"\
  "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory,"\
  "$(uname -sr), $(g++ --version | sed -n 1p), $(luac5.4 -v)."
echo
"$python" "$root/bench/compile_rounds.py"

if [ "$profile" = 1 ]; then
  # Instruction counts do not depend on the load of the machine.
  cd "$work"
  for workload in $WORKLOADS; do
    "$python" "$root/bench/gen_source.py" small.tn small.lua 1048576 "$workload" >/dev/null
    "$bin/tnc1" -o small.tna small.tn
    echo
    echo "Instructions under callgrind, $workload, 1 MiB:"
    echo
    echo "| program | source bytes | instructions | instructions per source byte |"
    echo "|---|---|---|---|"
    for tool in tnc1 tnasm luac5.4; do
      case $tool in
        tnc1) cmd=("$bin/tnc1" -o small.tna small.tn); size=$(stat -c %s small.tn) ;;
        tnasm) cmd=("$bin/tnasm" -o small.tnc small.tna); size=$(stat -c %s small.tn) ;;
        luac5.4) cmd=(luac5.4 -o small.luac small.lua); size=$(stat -c %s small.lua) ;;
      esac
      valgrind --tool=callgrind --callgrind-out-file="callgrind.$tool" "${cmd[@]}" >/dev/null 2>&1
      total=$(callgrind_annotate "callgrind.$tool" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
      awk -v n="$tool" -v s="$size" -v t="$total" 'BEGIN { printf "| %s | %d | %d | %.0f |\n", n, s, t, t / s }'
    done
    for tool in tnc1 tnasm; do
      echo
      echo "Profile of $tool, $workload (instructions, exclusive):"
      callgrind_annotate --inclusive=no "callgrind.$tool" 2>/dev/null | sed -n '/^Ir/,$p' | sed -n 1,30p
    done
  done
fi
