#!/usr/bin/env bash
# The search benchmark: a cache of 30 channels x 6 days from the sample-listings
# maker (its 20 channels, and 10 of them once more under other ids), searched
# under Wine. Prints the figures; it is no test.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build -j2 --target search_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 tools/make-sample-listings --out "$work/made" --days-before 0 --days-after 5 >/dev/null
mkdir -p "$work/data"
cp "$work"/made/xmltv/*_*.xml.gz "$work/data/"
for f in $(ls "$work"/made/xmltv/*_*.xml.gz | sed 's/_[0-9-]*\.xml\.gz$//' | sort -u | head -10); do
    id=$(basename "$f")
    for day in "$work"/made/xmltv/"$id"_*.xml.gz; do
        cp "$day" "$work/data/$id-2_${day##*_}"
    done
done
echo "$(ls "$work/data" | wc -l) schedule files"

(
    source scripts/wine-env.sh
    boot_wine
    sleep 3
    wine build/bench/search_bench.exe "Z:$work/data" </dev/null
)
