#!/usr/bin/env bash
# Times tnc1, tnasm and the whole tnc on a large generated Tarn Script page,
# and luac5.4 on a Lua program of the same shape and size, in one run.
#
# usage: bench/compile_bench.sh [--profile]
#   BUILD_DIR  build tree (default: build); the programs are built there
#   BYTES      size of each generated source (default: 8388608)
#   RUNS       timed runs per program (default: 7)
#   --profile  also runs tnc1 and tnasm under callgrind on a smaller source
#              and prints the functions with the most instructions
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bytes=${BYTES:-8388608}
runs=${RUNS:-7}
profile=0
[ "${1:-}" = "--profile" ] && profile=1

# Debian packages for the benchmark only: the yardstick compiler, and GNU time
# for the peak memory of each run.
need=()
dpkg -s lua5.4 >/dev/null 2>&1 || need+=(lua5.4)
[ -x /usr/bin/time ] || need+=(time)
[ "$profile" = 1 ] && ! command -v valgrind >/dev/null && need+=(valgrind)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target tnc1 tnasm tnc >/dev/null
bin=$build/bin

work=$build/bench-compile
mkdir -p "$work"
cd "$work"
python3 "$root/bench/gen_source.py" page.tn page.lua "$bytes"
tn_bytes=$(stat -c %s page.tn)
lua_bytes=$(stat -c %s page.lua)

# measure NAME BYTES COMMAND...: runs the command RUNS times; prints the best
# and median wall time, the rate per source byte of the best run and the
# highest peak resident memory.
measure() {
  local name=$1 size=$2; shift 2
  local times=() peak=0 start end rss
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    if ! /usr/bin/time -f %M -o rss.txt "$@" >out.txt; then
      echo "$name failed:" >&2; head -20 out.txt >&2; exit 1
    fi
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
    rss=$(tail -1 rss.txt)
    (( rss > peak )) && peak=$rss
  done
  local sorted=($(printf '%s\n' "${times[@]}" | sort -n))
  local best=${sorted[0]} median=${sorted[$(( runs / 2 ))]}
  awk -v n="$name" -v s="$size" -v b="$best" -v m="$median" -v p="$peak" 'BEGIN {
    printf "| %s | %d | %.1f | %.1f | %.1f | %.1f |\n", n, s, b / 1000, m / 1000, s / b, p / 1024 }'
}

echo "Sources: page.tn $tn_bytes bytes, page.lua $lua_bytes bytes; best of $runs runs."
echo
echo "| program | source bytes | best ms | median ms | MB/s (best) | peak MiB |"
echo "|---|---|---|---|---|---|"
measure "tnc1 (source to assembly text)" "$tn_bytes" "$bin/tnc1" -o page.tna page.tn
measure "tnasm (assembly text to program)" "$tn_bytes" "$bin/tnasm" -o page.tnc page.tna
measure "tnc (whole compile)" "$tn_bytes" "$bin/tnc" -o page.tnc page.tn
measure "luac5.4" "$lua_bytes" luac5.4 -o page.luac page.lua
echo
echo "Sizes: assembly text $(stat -c %s page.tna) bytes, compiled program $(stat -c %s page.tnc) bytes, Lua bytecode $(stat -c %s page.luac) bytes."
echo
echo "Machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'),"\
  "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory,"\
  "$(uname -sr), $(g++ --version | head -1), $(luac5.4 -v)."

if [ "$profile" = 1 ]; then
  python3 "$root/bench/gen_source.py" small.tn small.lua 1048576
  "$bin/tnc1" -o small.tna small.tn
  for tool in tnc1 tnasm; do
    if [ $tool = tnc1 ]; then args=(-o small.tna small.tn); else args=(-o small.tnc small.tna); fi
    valgrind --tool=callgrind --callgrind-out-file=callgrind.$tool "$bin/$tool" "${args[@]}" >/dev/null 2>&1
    echo
    echo "Profile of $tool (instructions, exclusive):"
    callgrind_annotate --inclusive=no callgrind.$tool 2>/dev/null | sed -n '/^Ir/,$p' | head -28
  done
fi
