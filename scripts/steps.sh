# The steps run.sh and test.sh share, sourced by both: each says what it is
# doing, stays short when it goes well and shows everything when it fails.

# configure <build dir> [cmake options...]: cmake's own lines only on failure.
configure() {
  local build=$1 log status=0
  shift
  echo "Configuring $build"
  log=$(mktemp "${TMPDIR:-/tmp}/tarn-configure.XXXXXX")
  cmake -S "$(dirname "${BASH_SOURCE[0]}")/.." -B "$build" -G Ninja "$@" >"$log" 2>&1 || status=$?
  if ((status)); then
    cat "$log"
    echo "Configuring $build failed"
  fi
  rm -f "$log"
  return "$status"
}

# job_count: how many compiles or tests run at once, TARN_JOBS if set (a positive
# number), else one per processor.
job_count() {
  if [[ -n "${TARN_JOBS:-}" ]]; then
    if [[ ! "$TARN_JOBS" =~ ^[1-9][0-9]*$ ]]; then
      echo "TARN_JOBS must be a positive number, not '$TARN_JOBS'" >&2
      return 1
    fi
    echo "$TARN_JOBS"
  else
    nproc
  fi
}

# build <build dir> [target...]: ninja's progress line on a terminal;
# elsewhere (logs) a line per tenth of the way. Compiler messages always show.
# TARN_JOBS reaches the nested fuzz build too, through cmake --build.
build() {
  local build=$1 targets=() status=0
  shift
  job_count >/dev/null || return 1
  [[ -z "${TARN_JOBS:-}" ]] || export CMAKE_BUILD_PARALLEL_LEVEL=$TARN_JOBS
  echo "Building ${*:-everything} in $build"
  (($#)) && targets=(--target "$@")
  if [[ -t 1 ]]; then
    cmake --build "$build" "${targets[@]}" || status=$?
  else
    cmake --build "$build" "${targets[@]}" | condense built || status=$?
  fi
  ((status == 0)) || echo "Building in $build failed: the errors are above"
  return "$status"
}

# Reads ninja's or CTest's lines and keeps all but the routine ones: ninja's
# "[n/N] ..." steps, CTest's "Start" lines and its "Passed" lines become a
# line at every tenth of the way, saying what is done (the word given).
condense() {
  awk -v done_word="$1" '
    function progress(n, total,   tenth) {
      tenth = int(n * 10 / total)
      if (tenth > shown) { shown = tenth; printf "  %3d%%  %d/%d %s\n", tenth * 10, n, total, done_word; fflush() }
    }
    /^\[[0-9]+\/[0-9]+\] / { split(substr($1, 2), f, "/"); progress(f[1] + 0, f[2] + 0); next }
    /^ *Start +[0-9]+: / { next }
    /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: .* Passed +[0-9.]+ sec$/ { split($1, f, "/"); progress(f[1] + 0, f[2] + 0); next }
    { print; fflush() }
  '
}
