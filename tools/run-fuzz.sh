#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in build-fuzz/ and runs each for a number of
# CPU seconds (default 600) at the lowest priority, all at once. New inputs go to
# build-fuzz/corpus/<target>/; the checked-in seeds in tests/fuzz/corpus/<target>/ are read only.
# Findings (crash-*, timeout-*, leak-*) land in build-fuzz/findings/<target>/. The time limit of one
# input is generous: at the lowest priority on a busy machine a fuzzer may wait minutes for the CPU.
#   tools/run-fuzz.sh [CPU_SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
cpu_limit=${1:-600}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(catalogue ini transcode_options prober dvd_locator); fi

if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCLIPMOTH_FUZZ=ON -DCLIPMOTH_BUILD_BENCH=OFF
fi
cmake --build build-fuzz -j2 --target "${targets[@]/#/fuzz_}"

# CPU seconds (user + system) a process has used.
cpu_seconds() {
  local ticks
  ticks=$(awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0)
  echo $((ticks / $(getconf CLK_TCK)))
}

pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
  nice -n 19 "build-fuzz/bin/fuzz_$t" -timeout=600 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$t/" "build-fuzz/corpus/$t" "tests/fuzz/corpus/$t" \
    >"build-fuzz/findings/$t/log.txt" 2>&1 &
  pids+=($!)
done

# Each fuzzer gets SIGINT (it then prints its statistics) once it has used its CPU seconds.
running=${#pids[@]}
while [ "$running" -gt 0 ]; do
  sleep 10
  running=0
  for i in "${!pids[@]}"; do
    pid=${pids[$i]}
    kill -0 "$pid" 2>/dev/null || continue
    running=$((running + 1))
    if [ "$(cpu_seconds "$pid")" -ge "$cpu_limit" ]; then kill -INT "$pid" 2>/dev/null || true; fi
  done
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  wait "${pids[$i]}" || true
  if ls "build-fuzz/findings/$t" | grep -qE '^(crash|timeout|leak|oom)-'; then
    echo "$t: findings in build-fuzz/findings/$t"
    status=1
  else
    echo "$t: clean ($(grep -E 'stat::number_of_executed_units' "build-fuzz/findings/$t/log.txt" || true))"
  fi
done
exit $status
