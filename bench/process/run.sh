#!/usr/bin/env bash
# Whole-process benchmarks: the command runner against the sqlite3 shell and Taskwarrior on the
# same generated tasks, and the peak memory of long answers and of a 20 MiB image. Every time is
# the best of several runs, every comparison measured in this one run.
# Usage: bench/process/run.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
runner="$build/voded-invoke"
seed="$build/bench/voded_seed"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
runs=${PROCESS_BENCH_RUNS:-7}

# Best elapsed seconds of $runs runs of a command reading stdin from $1; sets $best and $rss (KB).
measure() {
  local input=$1
  shift
  best=999999
  rss=0
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$tmp/time" "$@" <"$input" >"$tmp/out"
    read -r secs kb <"$tmp/time"
    best=$(awk -v a="$best" -v b="$secs" 'BEGIN { print (b < a) ? b : a }')
    if ((kb > rss)); then rss=$kb; fi
  done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }
request() { printf '{"cmd":"%s","args":%s}\n' "$1" "$2"; }

echo "== whole processes, 10,000 generated tasks"
"$seed" "$tmp/d10k" 10000
db="$tmp/d10k/brenvo-voded.db"
request voded_list '{"mode":"allActive"}' >"$tmp/all.jsonl"
request voded_list '{"mode":"overdue"}' >"$tmp/overdue.jsonl"

measure "$tmp/all.jsonl" env BRENVO_DATA_DIR="$tmp/d10k" "$runner"
list_all=$best
# The statement as written, and with the unary plus that keeps the planner on the task's own time
# entries (without it, the engine reads every entry of the day once per task).
measure "$here/list_select.sql" sqlite3 "$db"
cli_plain=$best
sed 's/AND te.entry_date = /AND +te.entry_date = /' "$here/list_select.sql" >"$tmp/list_select_plus.sql"
measure "$tmp/list_select_plus.sql" sqlite3 "$db"
cli_plus=$best
printf 'voded_list allActive: %ss; sqlite3 shell stepping the statement: %ss (with the planner hint %ss)\n' \
  "$list_all" "$cli_plain" "$cli_plus"
printf '  ratio %s against the plain statement, %s against the hinted one (goal: at most 0.6)\n' \
  "$(ratio "$list_all" "$cli_plain")" "$(ratio "$list_all" "$cli_plus")"

measure "$tmp/overdue.jsonl" env BRENVO_DATA_DIR="$tmp/d10k" "$runner"
list_overdue=$best
if command -v task >/dev/null; then
  mkdir -p "$tmp/tw"
  printf 'data.location=%s\nconfirmation=off\nverbose=nothing\nhooks=off\n' "$tmp/tw" >"$tmp/taskrc"
  sqlite3 "$db" <"$here/taskwarrior_export.sql" >"$tmp/tw.json"
  TASKRC="$tmp/taskrc" task import "$tmp/tw.json" >/dev/null 2>&1
  TASKRC="$tmp/taskrc" task count >/dev/null  # lets Taskwarrior settle its files before timing
  : >"$tmp/empty"
  measure "$tmp/empty" env TASKRC="$tmp/taskrc" task status:pending due.before:today export
  tw=$best
  printf 'overdue list: voded_list %ss; Taskwarrior export %ss; ratio %s (goal: at most 0.25)\n' \
    "$list_overdue" "$tw" "$(ratio "$list_overdue" "$tw")"
else
  printf 'overdue list: voded_list %ss; Taskwarrior not installed, no comparison\n' "$list_overdue"
fi

echo "== peak memory"
for n in 10000 100000; do
  [ "$n" = 10000 ] || "$seed" "$tmp/d$n" "$n"
  dir="$tmp/d10k"
  [ "$n" = 10000 ] || dir="$tmp/d$n"
  runs=1 measure "$tmp/all.jsonl" env BRENVO_DATA_DIR="$dir" "$runner"
  answer=$(($(wc -c <"$tmp/out") / 1024))
  printf 'voded_list allActive, %s tasks: peak %s MB for a %s MB answer; goal at most %s MB\n' "$n" \
    $((rss / 1024)) $((answer / 1024)) $((2 * answer / 1024 + 40))
done

# A PNG signature, then random bytes: 20 MiB as the page sends them, one number per byte.
{
  printf '{"cmd":"media_store","args":{"data":[137,80,78,71'
  head -c $((20 * 1024 * 1024 - 4)) /dev/urandom | od -An -v -tu1 | tr -s ' \n' ',,' | sed 's/,$//'
  printf ']}}\n'
} >"$tmp/media.jsonl"
mkdir -p "$tmp/media-folder"
runs=1 measure "$tmp/media.jsonl" env BRENVO_DATA_DIR="$tmp/media-folder" "$runner"
grep -q '"ok"' "$tmp/out" || { echo "media_store failed: $(head -c 300 "$tmp/out")"; exit 1; }
printf 'media_store of 20 MiB: peak %s MB (goal: under 200 MB)\n' $((rss / 1024))
