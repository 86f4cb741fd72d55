#!/bin/sh
# Starts or stops the project's listings server for the tests:
#   serve-listings.sh start ADDRESS ROOT PIDFILE | stop PIDFILE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
case "$1" in
start)
    rm -f "$4"
    setsid python3 "$here/../tools/listings-server" --root "$3" --bind "$2" --port 80 --pidfile "$4" \
        </dev/null >/dev/null 2>&1 &
    # The server writes its pid file once it listens.
    i=0
    while [ ! -s "$4" ]; do
        i=$((i + 1))
        [ $i -gt 100 ] && { echo "listings server did not start on $2" >&2; exit 1; }
        sleep 0.1
    done
    ;;
stop)
    [ -s "$2" ] && kill "$(cat "$2")" 2>/dev/null || true
    rm -f "$2"
    ;;
esac
