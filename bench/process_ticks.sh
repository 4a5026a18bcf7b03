# Sourced by the CPU benchmarks.
# The pids given and all their descendants.
tree() {
  local all=("$@") i=0
  while [ $i -lt ${#all[@]} ]; do
    for c in $(cat /proc/"${all[$i]}"/task/*/children 2>/dev/null); do all+=("$c"); done
    i=$((i + 1))
  done
  echo "${all[@]}"
}
# utime+stime of every process of those trees, in ticks.
ticks() {
  local sum=0 p
  for p in $(tree "$@"); do
    [ -r /proc/$p/stat ] || continue
    sum=$((sum + $(sed 's/.*) //' /proc/$p/stat | awk '{print $12 + $13}')))
  done
  echo $sum
}
