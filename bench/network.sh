#!/usr/bin/env bash
# The listings over a network, timed from outside the real program: nginx
# serves generated listings (30 and 100 channels, yesterday and 5 days on),
# bench/delay-proxy puts a 30 ms round trip in front of it, and
# bench/start_probe.exe starts Vistrel.exe in a fresh program folder and
# times it to a full list. Prints one "RESULT name=value" line per figure:
#   cold30_lo, cold30_rtt, cold100_lo, cold100_rtt  first start, nothing cached (s)
#   warm30                                           start with everything cached (s)
#   hourly_bytes, hourly_requests                    hourly check, nothing changed
#   hourly_s                                         its time (s)
# Runs in a network namespace of its own (so it may take port 80 on the
# loopback); needs root for that, and nginx (installed when missing).
#   bench/network.sh [--exe Vistrel.exe] [--hourly hourly_bench.exe] [--runs N]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

exe="$root/build/Vistrel.exe"
hourly="$root/build/bench/hourly_bench.exe"
probe="$root/build/bench/start_probe.exe"
runs=3
while [ $# -gt 0 ]; do
    case "$1" in
    --exe) exe=$(realpath "$2"); shift 2 ;;
    --hourly) hourly=$(realpath "$2"); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: $0 [--exe Vistrel.exe] [--hourly hourly_bench.exe] [--runs N]" >&2; exit 2 ;;
    esac
done

if [ -z "${VISTREL_BENCH_NETNS:-}" ]; then
    if ! command -v nginx >/dev/null 2>&1 && ! [ -x /usr/sbin/nginx ]; then
        sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq nginx >/dev/null
    fi
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    exec $sudo env VISTREL_BENCH_NETNS=1 DISPLAY= unshare -n bash -c 'ip link set lo up; exec bash "$0" "$@"' \
        "$0" --exe "$exe" --hourly "$hourly" --runs "$runs"
fi

work=$(mktemp -d)
source scripts/wine-env.sh
cleanup() {
    for f in "$work"/*.pid; do
        [ -s "$f" ] && kill "$(cat "$f")" 2>/dev/null || true
    done
    [ -s "$work/nginx/nginx.pid" ] && kill "$(cat "$work/nginx/nginx.pid")" 2>/dev/null || true
    wineserver -k >/dev/null 2>&1 || true
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT

python3 bench/make-bench-listings --out "$work/l30" --channels 30 --days 5
python3 bench/make-bench-listings --out "$work/l100" --channels 100 --days 5

# 127.0.0.10 serves 30 channels and .20 100; .11 and .21 are the same behind
# a 30 ms round trip.
mkdir -p "$work/nginx/logs"
cat >"$work/nginx/nginx.conf" <<EOF
user root;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
    log_format bytes '\$server_addr \$status \$bytes_sent "\$request"';
    access_log $work/nginx/access.log bytes;
    keepalive_requests 100000;
    sendfile on;
    default_type application/octet-stream;
    client_body_temp_path $work/nginx/tmp;
    proxy_temp_path $work/nginx/tmp;
    fastcgi_temp_path $work/nginx/tmp;
    uwsgi_temp_path $work/nginx/tmp;
    scgi_temp_path $work/nginx/tmp;
    server { listen 127.0.0.10:80; root $work/l30; }
    server { listen 127.0.0.20:80; root $work/l100; }
}
EOF
mkdir -p "$work/nginx/tmp"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" 2>/dev/null
for pair in 11:10 21:20; do
    setsid python3 bench/delay-proxy --listen "127.0.0.${pair%:*}:80" --to "127.0.0.${pair#*:}:80" --rtt-ms 30 \
        --pidfile "$work/proxy${pair%:*}.pid" </dev/null >/dev/null 2>&1 &
done
for _ in $(seq 1 50); do
    [ -s "$work/proxy11.pid" ] && [ -s "$work/proxy21.pid" ] && [ -s "$work/nginx/nginx.pid" ] && break
    sleep 0.1
done

export WINEPREFIX="$work/wineprefix"
start_xvfb
boot_wine
wine reg add 'HKCU\Software\Tuvessa\Vistrel\Vistrel' /v FirstRun /t REG_DWORD /d 1 /f </dev/null >/dev/null 2>&1
# A freshly booted prefix starts its services for some seconds more.
sleep 5

# A program folder with every channel of the server chosen, 5 days.
program_folder() {  # folder server channels
    rm -rf "$1"
    mkdir -p "$1/data"
    cp "$exe" "$1/Vistrel.exe"
    {
        printf '<settings>\r\n'
        for n in $(seq 1 "$3"); do
            printf '<channel id="kanal%03d.tv.se" on="1"/>\r\n' "$n"
        done
        printf '<server server="%s" url="xmltv" update="0"/>\r\n<days amount="5"/>\r\n</settings>\r\n' "$2"
    } >"$1/data/settings.xml"
}

probe() {  # folder rows -> "seconds=... rows=... quit_s=..."; anything else to stderr
    local out
    out=$(wine "$probe" "Z:$1/Vistrel.exe" "$2" 180 </dev/null 2>/dev/null | tr -d '\r') || true
    grep -v '^RESULT ' <<<"$out" | sed 's/^/# probe: /' >&2 || true
    sed -n 's/^RESULT //p' <<<"$out"
}

field() {  # "k=v k=v" key
    tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p"
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'
}

declare -A rows
for channels in 30 100; do
    address=127.0.0.$((channels == 30 ? 10 : 20))
    # The full list's row count, learnt once from a first start.
    program_folder "$work/p" "$address" "$channels"
    rows[$channels]=$(field "$(probe "$work/p" 0)" rows)
    echo "# $channels channels x 5 days: ${rows[$channels]} rows in the full list" >&2
    for via in lo rtt; do
        server=$address
        [ "$via" = rtt ] && server=127.0.0.$((channels == 30 ? 11 : 21))
        times=()
        for _ in $(seq 1 "$runs"); do
            program_folder "$work/p" "$server" "$channels"
            r=$(probe "$work/p" "${rows[$channels]}")
            times+=("$(field "$r" seconds)")
            echo "# cold $channels $via: $r" >&2
        done
        echo "RESULT cold${channels}_${via}=$(printf '%s\n' "${times[@]}" | median)"
    done
done

# Warm: the folder of the last 30-channel first start, everything cached.
program_folder "$work/p" 127.0.0.10 30
probe "$work/p" "${rows[30]}" >/dev/null
times=()
for _ in $(seq 1 "$runs"); do
    r=$(probe "$work/p" "${rows[30]}")
    times+=("$(field "$r" seconds)")
    echo "# warm 30: $r" >&2
done
echo "RESULT warm30=$(printf '%s\n' "${times[@]}" | median)"

# The hourly check with nothing changed on the server, 30 x 5.
rm -rf "$work/h"
wine "$hourly" 127.0.0.10 "Z:$work/h" fill </dev/null 2>/dev/null | tr -d '\r' | sed 's/^/# /' >&2
before=$(wc -l <"$work/nginx/access.log")
out=$(wine "$hourly" 127.0.0.10 "Z:$work/h" check </dev/null 2>/dev/null | tr -d '\r')
sed 's/^/# /' <<<"$out" >&2
sleep 0.5
tail -n +"$((before + 1))" "$work/nginx/access.log" | grep -v channels.xml.gz >"$work/hourly.log" || true
echo "# hourly statuses: $(awk '{ print $2 }' "$work/hourly.log" | sort | uniq -c | tr '\n' ' ')" >&2
echo "RESULT hourly_requests=$(wc -l <"$work/hourly.log")"
echo "RESULT hourly_bytes=$(awk '{ s += $3 } END { print s + 0 }' "$work/hourly.log")"
echo "RESULT hourly_s=$(sed -n 's/^RESULT check_s=//p' <<<"$out")"
