#!/usr/bin/env bash
# Runs the benchmarks of the listings path and prints their figures with the
# ratio to the reference tool of each: the XML reader against pugixml, the
# gzip reader against zlib (native, g++ -O2, pinned to one core), and the
# guide's rebuild under Wine against XMLTV's tv_cat over the same files and a
# native zlib + pugixml floor. Installs pugixml if it is missing. Then the
# listings over a network (bench/network.sh: the real program timed from
# outside against nginx, on the loopback and over a 30 ms round trip; the
# hourly check counted in nginx's access log) and the spread of a million
# installations' hourly checks, and the goals' table with the figures of the
# code before this work (bench/today.txt) beside.
#   BENCH_TODAY=DIR   measure that folder's Vistrel.exe, hourly_bench.exe and
#                     rebuild_bench.exe as "today" in the same run instead
#   BENCH_RUNS=N      first and warm starts timed N times each (median), 3
set -euo pipefail
cd "$(dirname "$0")/.."

if ! dpkg-query -W -f='${Status}' libpugixml-dev 2>/dev/null | grep -q "install ok installed"; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq libpugixml-dev >/dev/null
fi
bash scripts/install-deps.sh

# One core of its own, the last one unless BENCH_CORE says otherwise.
core=${BENCH_CORE:-$(( $(nproc) - 1 ))}
pin="taskset -c $core"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

flags="-std=c++17 -O2 -I."
g++ $flags bench/xml_bench.cpp xml/*.cpp framework/String.cpp -lpugixml -lz -o "$work/xml_bench"
g++ $flags bench/gzip_bench.cpp listings/GzipReader.cpp -lz -o "$work/gzip_bench"
g++ $flags bench/rebuild_floor.cpp -lpugixml -lz -o "$work/rebuild_floor"
g++ $flags bench/check_minute_sim.cpp -o "$work/check_minute_sim"
bash scripts/build.sh --windows-only

echo "== XML reader =="
$pin "$work/xml_bench"
echo
echo "== Gzip reader =="
$pin "$work/gzip_bench"
echo
echo "== Rebuilding the guide =="
mkdir -p "$work/gz" "$work/xml"
$pin "$work/rebuild_floor" --write "$work/gz" | tee "$work/floor.txt"
for f in "$work"/gz/*.gz; do
    name=$(basename "$f" .gz)
    gzip -dc "$f" >"$work/xml/$name"
done
start=$(date +%s.%N)
(cd "$work/xml" && $pin tv_cat ./*.xml >"$work/tv_cat.out" 2>/dev/null)
end=$(date +%s.%N)
tvcat=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
printf "tv_cat over the same %d files, unpacked: %.2f s, %d programmes out\n" \
    "$(ls "$work/xml" | wc -l)" "$tvcat" "$(grep -c '<programme' "$work/tv_cat.out")"

(
    source scripts/wine-env.sh
    [ -n "${DISPLAY:-}" ] || start_xvfb
    trap 'stop_xvfb; wineserver -k >/dev/null 2>&1 || true' EXIT
    boot_wine
    # A freshly booted prefix starts its services (device manager, plug and
    # play, RPC) for some seconds more: the rebuild is timed once they are idle.
    sleep 5
    $pin wine build/bench/rebuild_bench.exe </dev/null | tee "$work/rebuild.txt"
    if [ -n "${BENCH_TODAY:-}" ]; then
        echo "-- the same, today's code ($BENCH_TODAY) --"
        $pin wine "$BENCH_TODAY/rebuild_bench.exe" </dev/null | tee "$work/rebuild-today.txt"
    fi
)
rebuild=$(sed -n 's/^RESULT rebuild_best_s=//p' "$work/rebuild.txt")
floor=$(sed -n 's/^RESULT floor_s=//p' "$work/floor.txt")
awk -v r="$rebuild" -v t="$tvcat" -v f="$floor" 'BEGIN {
    printf "RebuildList %.4f s: %.0fx faster than tv_cat (%.2f s), %.1fx the native floor (%.4f s)\n", r, t / r, t, r / f, f }'

echo
echo "== Hourly checks of 1,000,000 installations =="
"$work/check_minute_sim" | tee "$work/sim.txt"

echo
echo "== The listings over a network (nginx; loopback and 30 ms round trip) =="
runs=${BENCH_RUNS:-3}
bash bench/network.sh --runs "$runs" | tee "$work/network.txt"
if [ -n "${BENCH_TODAY:-}" ]; then
    echo "-- the same, today's code ($BENCH_TODAY) --"
    bash bench/network.sh --runs "$runs" --exe "$BENCH_TODAY/Vistrel.exe" --hourly "$BENCH_TODAY/hourly_bench.exe" |
        tee "$work/network-today.txt"
    today_rebuild=$(sed -n 's/^RESULT rebuild_best_s=//p' "$work/rebuild-today.txt")
    {
        cat "$work/network-today.txt"
        awk -v r="$today_rebuild" -v f="$floor" 'BEGIN { printf "RESULT rebuild_floor_ratio=%.2f\n", r / f }'
        echo "RESULT busiest_minute_percent=$(sed -n 's/^RESULT full_hour_busiest_percent=//p' "$work/sim.txt")"
    } >"$work/today.txt"
    today_file="$work/today.txt"
else
    today_file=bench/today.txt
fi
{
    cat "$work/network.txt"
    awk -v r="$rebuild" -v f="$floor" 'BEGIN { printf "RESULT rebuild_floor_ratio=%.2f\n", r / f }'
    echo "RESULT busiest_minute_percent=$(sed -n 's/^RESULT own_minute_busiest_percent=//p' "$work/sim.txt")"
} >"$work/now.txt"

value() {  # file key
    sed -n "s/^RESULT $2=//p" "$1" | head -1
}
echo
echo "== Goals =="
printf "| %-54s | %-16s | %-10s | %-10s |\n" "what" "goal" "today" "now"
printf "|%s|%s|%s|%s|\n" "$(printf -- '-%.0s' {1..56})" "$(printf -- '-%.0s' {1..18})" \
    "$(printf -- '-%.0s' {1..12})" "$(printf -- '-%.0s' {1..12})"
row() {  # text goal key unit
    printf "| %-54s | %-16s | %-10s | %-10s |\n" "$1" "$2" "$(value "$today_file" "$3")$4" "$(value "$work/now.txt" "$3")$4"
}
row "first start, 30 x 5, loopback" "<= 1.5 s" cold30_lo " s"
row "first start, 30 x 5, 30 ms round trip" "<= 2.5 s" cold30_rtt " s"
row "first start, 100 x 5, loopback" "<= 3 s" cold100_lo " s"
row "first start, 100 x 5, 30 ms round trip" "<= 5 s" cold100_rtt " s"
row "warm start (all cached), 30 x 5" "<= 0.5 s" warm30 " s"
row "rebuild, everything cached, in process / native floor" "<= 2x" rebuild_floor_ratio "x"
row "hourly check, nothing changed: bytes the server sent" "<= 72000" hourly_bytes ""
row "hourly check, nothing changed: requests" "180 (304s)" hourly_requests ""
row "busiest minute of 1,000,000 installations' checks" "<= 3 %" busiest_minute_percent " %"
