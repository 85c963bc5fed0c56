# Shell functions for the runs that put openbox on a virtual display; source this file.

# Starts openbox on $DISPLAY in the background, its output in LOG, and returns once its start-up
# has finished; sets openbox_pid. openbox takes the screen early in its start-up (the check
# window of _NET_SUPPORTING_WM_CHECK is set by then), yet requests that reach it before its event
# loop runs wait unhandled: a program started in between may be mapped at a place it never asked
# for, or not at all. The command given to --startup runs once the event loop does. When openbox
# does not get there, it is ended and the call fails with the reason on standard error.
#   start_openbox WORK_DIR LOG
start_openbox() {
  local ready="$1/openbox-ready" log=$2 limit=30
  rm -f "$ready"
  openbox --startup "touch $(printf '%q' "$ready")" >"$log" 2>&1 &
  openbox_pid=$!
  local deadline=$((SECONDS + limit))
  until [ -e "$ready" ]; do
    if ! kill -0 "$openbox_pid" 2>/dev/null; then
      echo "openbox ended during its start-up:" >&2
      tail -n 20 "$log" >&2 2>/dev/null || true
      return 1
    fi
    if ((SECONDS >= deadline)); then
      echo "openbox did not finish its start-up within $limit s" >&2
      kill "$openbox_pid" 2>/dev/null || true
      wait "$openbox_pid" 2>/dev/null || true
      return 1
    fi
    sleep 0.05
  done
  rm -f "$ready"
}
