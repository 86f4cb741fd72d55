#!/usr/bin/env bash
# Runs the benchmarks of the listings path and prints their figures with the
# ratio to the reference tool of each: the XML reader against pugixml, the
# gzip reader against zlib (native, g++ -O2, pinned to one core), and the
# guide's rebuild under Wine against XMLTV's tv_cat over the same files and a
# native zlib + pugixml floor. Installs pugixml if it is missing.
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
)
rebuild=$(sed -n 's/^RESULT rebuild_best_s=//p' "$work/rebuild.txt")
floor=$(sed -n 's/^RESULT floor_s=//p' "$work/floor.txt")
awk -v r="$rebuild" -v t="$tvcat" -v f="$floor" 'BEGIN {
    printf "RebuildList %.4f s: %.0fx faster than tv_cat (%.2f s), %.1fx the native floor (%.4f s)\n", r, t / r, t, r / f, f }'
