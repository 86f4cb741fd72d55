#!/bin/sh
# The listings of the week's walk, made for today:
#   week-listings.sh SAMPLE REAL
# SAMPLE/xmltv/ gets the sample maker's folder as it is; REAL gets the same
# listings as a provider of one large XMLTV file would give them: every file
# merged with tv_cat (one file of the UTF-8 schedules and one of the
# ISO-8859-1 ones, since tv_cat merges no two encodings), then cut back into
# the program's layout by tools/xmltv-to-listings.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
sample=$1 real=$2
python3 "$here/../tools/make-sample-listings" --out "$sample" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/UTF-8" "$work/ISO-8859-1"
for f in "$sample"/xmltv/*.xml.gz; do
    name=$(basename "$f" .gz)
    zcat "$f" >"$work/$name"
    encoding=$(head -c 100 "$work/$name" | sed -n 's/.*encoding="\([^"]*\)".*/\1/p' | head -n 1)
    mv "$work/$name" "$work/${encoding:-UTF-8}/$name"
done
# tv_cat's Perl warns of deep recursion on long files; only a failure is told.
for encoding in UTF-8 ISO-8859-1; do
    tv_cat --output "$work/$encoding.xml" "$work/$encoding"/*.xml 2>"$work/tv_cat.err" ||
        { grep -v "Deep recursion" "$work/tv_cat.err" >&2; exit 1; }
done
rm -rf "$real"
python3 "$here/../tools/xmltv-to-listings" "$work/UTF-8.xml" "$work/ISO-8859-1.xml" "$real"
