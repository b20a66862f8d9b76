# Timed stages of a script: `stage NAME COMMAND...` runs the command under a heading and keeps its
# wall time; `stage_background NAME COMMAND...` starts it with its output kept in a log, and
# `stage_wait NAME` waits for it, prints that log whole and fails as the command did; its time is
# the command's own, from its start to its end.
# `stage_report` prints every stage's time; scripts call it on exit.

stage_log_dir=${stage_log_dir:-build/stage-logs}
declare -a stage_lines=()
declare -A stage_pids=()

stage() {
  local name=$1 start=$SECONDS status=0
  shift
  echo "== $name"
  "$@" || status=$?
  stage_lines+=("$(printf '%-22s %5d s%s' "$name" $((SECONDS - start)) "$( [ $status = 0 ] || echo "  FAILED ($status)")")")
  return $status
}

stage_background() {
  local name=$1
  shift
  mkdir -p "$stage_log_dir"
  echo "== $name (in the background, log in $stage_log_dir/$name.log)"
  rm -f "$stage_log_dir/$name.time"
  # A process group of its own, so that everything it started can be ended with it.
  set -m
  (
    start=$SECONDS
    status=0
    "$@" || status=$?
    echo $((SECONDS - start)) >"$stage_log_dir/$name.time"
    exit $status
  ) >"$stage_log_dir/$name.log" 2>&1 &
  stage_pids[$name]=$!
  set +m
}

stage_wait() {
  local name=$1 status=0
  wait "${stage_pids[$name]}" || status=$?
  echo "== $name (ran in the background)"
  cat "$stage_log_dir/$name.log"
  stage_lines+=("$(printf '%-22s %5s s%s' "$name" "$(cat "$stage_log_dir/$name.time" 2>/dev/null || echo '?')" "$( [ $status = 0 ] || echo "  FAILED ($status)")")")
  unset "stage_pids[$name]"
  return $status
}

stage_report() {
  local name
  # A background stage still running when the script stops is ended with it, with all it started.
  for name in "${!stage_pids[@]}"; do kill -- "-${stage_pids[$name]}" 2>/dev/null || true; done
  [ ${#stage_lines[@]} -gt 0 ] || return 0
  echo "== stage times (wall clock; background stages overlap the others)"
  printf '%s\n' "${stage_lines[@]}"
  echo "total                  $(printf '%5d' "$SECONDS") s"
}
