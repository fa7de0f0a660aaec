# What the bench scripts share; sourced, with $runs set by the script.
now() { date +%s.%N; }
# The best wall time in seconds of $runs runs of the command "$@" (its
# standard output discarded); fails when a run does.
best_time() {
  b=""
  i=0
  while [ "$i" -lt "$runs" ]; do
    t0=$(now)
    "$@" >/dev/null || return 1
    t1=$(now)
    b=$(awk -v b="$b" -v t="$t1" -v s="$t0" 'BEGIN { d = t - s; print (b == "" || d < b) ? d : b }')
    i=$((i + 1))
  done
  echo "$b"
}
