#!/usr/bin/env bash
# Times tnc1, tnasm and the whole tnc on a large generated Tarn Script page,
# and luac5.4 on a Lua program of the same shape and size, in one run.
#
# usage: bench/compile_bench.sh [--profile]
#   BUILD_DIR  build tree (default: build); the programs are built there
#   BYTES      size of each generated source (default: 8388608)
#   RUNS       timed runs per program (default: 7)
#   WORKLOAD   code (default) or pages: mostly HTML text, as real pages are
#   --profile  also runs tnc1 and tnasm under callgrind on a smaller source
#              and prints the functions with the most instructions
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bytes=${BYTES:-8388608}
runs=${RUNS:-7}
workload=${WORKLOAD:-code}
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
python3 "$root/bench/gen_source.py" page.tn page.lua "$bytes" "$workload"
tn_bytes=$(stat -c %s page.tn)
lua_bytes=$(stat -c %s page.lua)

# The programs, in the order of the table.
names=("tnc1 (source to assembly text)" "tnasm (assembly text to program)" "tnc (whole compile)" "luac5.4")
sizes=("$tn_bytes" "$tn_bytes" "$tn_bytes" "$lua_bytes")
command_of() {
  case $1 in
    0) cmd=("$bin/tnc1" -o page.tna page.tn) ;;
    1) cmd=("$bin/tnasm" -o page.tnc page.tna) ;;
    2) cmd=("$bin/tnc" -o page.tnc page.tn) ;;
    3) cmd=(luac5.4 -o page.luac page.lua) ;;
  esac
}

# run P: runs program P once; appends its wall and processor time (user +
# system, which other load on the machine disturbs less) in microseconds and
# its peak resident memory in KiB to results.P.
run() {
  local start end rss user sys cmd
  command_of "$1"
  start=$(date +%s%N)
  if ! /usr/bin/time -f '%M %U %S' -o usage.txt "${cmd[@]}" >out.txt; then
    echo "${names[$1]} failed:" >&2; sed -n 1,20p out.txt >&2; exit 1
  fi
  end=$(date +%s%N)
  read -r rss user sys < <(tail -1 usage.txt)
  echo "$(( (end - start) / 1000 )) $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%d", (u + s) * 1e6 }') $rss" \
    >>"results.$1"
}

# The programs take turns, so that a change in the machine's load falls on all of them alike.
rm -f results.*
for ((i = 0; i < runs; i++)); do
  for p in "${!names[@]}"; do run "$p"; done
done

echo "Workload $workload. Sources: page.tn $tn_bytes bytes, page.lua $lua_bytes bytes; $runs runs each, taking turns."
echo
echo "| program | source bytes | best ms | median ms | MB/s (best) | least cpu ms | peak MiB |"
echo "|---|---|---|---|---|---|---|"
for p in "${!names[@]}"; do
  sort -n "results.$p" | awk -v n="${names[$p]}" -v s="${sizes[$p]}" -v runs="$runs" '
    { wall[NR] = $1; if (NR == 1 || $2 < cpu) cpu = $2; if ($3 > peak) peak = $3 }
    END { printf "| %s | %d | %.1f | %.1f | %.1f | %d | %.1f |\n",
          n, s, wall[1] / 1000, wall[int(runs / 2) + 1] / 1000, s / wall[1], cpu / 1000, peak / 1024 }'
done
echo
echo "Sizes: assembly text $(stat -c %s page.tna) bytes, compiled program $(stat -c %s page.tnc) bytes, Lua bytecode $(stat -c %s page.luac) bytes."
echo
echo "Machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'),"\
  "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory,"\
  "$(uname -sr), $(g++ --version | sed -n 1p), $(luac5.4 -v)."

if [ "$profile" = 1 ]; then
  # Instruction counts do not depend on the load of the machine.
  python3 "$root/bench/gen_source.py" small.tn small.lua 1048576 "$workload"
  "$bin/tnc1" -o small.tna small.tn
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
    echo "Profile of $tool (instructions, exclusive):"
    callgrind_annotate --inclusive=no "callgrind.$tool" 2>/dev/null | sed -n '/^Ir/,$p' | sed -n 1,30p
  done
fi
