#!/usr/bin/env bash
# The whole job side by side with Polars: open the address list of N records (1,000,000 by
# default), find the groups of equal surname, first name and city ignoring letter case,
# delete the later members and save. Each runs RUNS times (5 by default) in turn, after
# one warm-up each: zdvojky-cli on two threads, Polars, and zdvojky-cli on one thread
# (ZDVOJKY_THREADS=1). The medians of wall time, processor time and peak memory are
# printed with processor ÷ wall, the ratios of the medians, the file's size and the load
# average before and after. The three outputs must be the same bytes.
#
#   scripts/bench-peers.sh [N] [RUNS]
#
# Needs a Release build in build/ (./test.sh or scripts/build.sh makes one) and Node.js
# with npm; Polars comes from the npm registry into bench/peers/node_modules on first use
# (`npm ci` there, with the exact versions of bench/peers/package-lock.json).
set -euo pipefail
cd "$(dirname "$0")/.."
records=${1:-1000000}
runs=${2:-5}
data=build/bench-data
mkdir -p "$data"
input=$data/addresses-$records.csv
[ -f "$input" ] || build/bench/gen-addresses "$records" "$input"
if [ ! -d bench/peers/node_modules/nodejs-polars ]; then
  (cd bench/peers && npm ci --no-audit --no-fund >/dev/null)
fi

ours() {
  build/cli/zdvojky-cli --key příjmení --key jméno --key město --delete \
    --output "$data/zdvojky-out.csv" "$input" >/dev/null
}
polars() { node bench/peers/polars_dedup.mjs "$input" "$data/polars-out.csv"; }
single() {
  ZDVOJKY_THREADS=1 build/cli/zdvojky-cli --key příjmení --key jméno --key město --delete \
    --output "$data/zdvojky-1-out.csv" "$input" >/dev/null
}

# One run: wall seconds, processor seconds, peak resident KiB.
measure() {
  local line
  line=$({ /usr/bin/time -f '%e %U %S %M' "$@" 2>&1 >/dev/null; } | tail -n 1)
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' <<<"$line"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

export -f ours polars single
export input data
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
ours_runs=() polars_runs=() single_runs=()
measure bash -c ours >/dev/null
measure bash -c polars >/dev/null
measure bash -c single >/dev/null
for _ in $(seq "$runs"); do
  ours_runs+=("$(measure bash -c ours)")
  polars_runs+=("$(measure bash -c polars)")
  single_runs+=("$(measure bash -c single)")
done

for other in polars-out.csv zdvojky-1-out.csv; do
  if ! cmp -s "$data/zdvojky-out.csv" "$data/$other"; then
    echo "bench-peers: the outputs differ ($data/zdvojky-out.csv, $data/$other)" >&2
    exit 1
  fi
done
size=$(stat -c %s "$input")
echo "records $records, file $((size / 1000000)) MB, $runs runs each," \
  "load before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg)"
report() {
  local name=$1
  shift
  local wall cpu peak
  wall=$(printf '%s\n' "$@" | cut -d' ' -f1 | median)
  cpu=$(printf '%s\n' "$@" | cut -d' ' -f2 | median)
  peak=$(printf '%s\n' "$@" | cut -d' ' -f3 | median)
  printf '%-10s wall %6.2f s  processor %6.2f s (%.2f x wall)  peak %6.0f MiB (%.2f x the file)\n' \
    "$name" "$wall" "$cpu" "$(awk -v c="$cpu" -v w="$wall" 'BEGIN { print (w > 0 ? c / w : 0) }')" \
    "$((peak / 1024))" "$(awk -v p="$peak" -v s="$size" 'BEGIN { print p * 1024 / s }')"
  echo "$wall $cpu"
}
a=$(report zdvojky "${ours_runs[@]}")
b=$(report polars "${polars_runs[@]}")
c=$(report zdvojky-1 "${single_runs[@]}")
head -n 1 <<<"$a"
head -n 1 <<<"$b"
head -n 1 <<<"$c"
read -r aw ac <<<"$(tail -n 1 <<<"$a")"
read -r bw bc <<<"$(tail -n 1 <<<"$b")"
read -r cw cc <<<"$(tail -n 1 <<<"$c")"
awk -v aw="$aw" -v bw="$bw" -v ac="$ac" -v bc="$bc" -v cw="$cw" -v cc="$cc" 'BEGIN {
  printf "zdvojky / polars: wall %.2f, processor %.2f\n", aw / bw, ac / bc
  printf "zdvojky two threads / one: wall %.2f, processor %.2f\n", aw / cw, ac / cc
}'
