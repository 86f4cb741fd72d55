#!/usr/bin/env bash
# Builds Vistrel and starts it under Wine against the project's own listings
# server, with sample listings for the days around today. Without a display
# it runs under Xvfb and saves a screenshot in build/run/screenshot.png.
#
#   --channels          start with a handful of channels already chosen
#   --channels=ID,ID    start with these channels chosen
# Either replaces the settings of the run folder and skips the welcome box, so
# that the first screen shows a full list.
set -euo pipefail
cd "$(dirname "$0")"

channels=""
for arg in "$@"; do
    case "$arg" in
    --channels) channels="svt1.svt.se,svt2.svt.se,tv4.se,kanal5.se,filmkanalen.se" ;;
    --channels=*) channels="${arg#--channels=}" ;;
    *) echo "usage: $0 [--channels[=ID,ID...]]" >&2; exit 2 ;;
    esac
done
# Channel ids go into the settings file as they stand.
if [ -n "$channels" ] && ! [[ "$channels" =~ ^[A-Za-z0-9._-]+(,[A-Za-z0-9._-]+)*$ ]]; then
    echo "channel ids are letters, digits, '.', '_' and '-', separated by commas" >&2
    exit 2
fi
bash scripts/install-deps.sh
bash scripts/build.sh --windows-only

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

listings="$PWD/build/listings"
python3 tools/make-sample-listings --out "$listings"

# The program asks "localhost" on port 80 by default.
server_pid=""
if ! (exec 3<>/dev/tcp/127.0.0.1/80) 2>/dev/null; then
    $sudo python3 tools/listings-server --root "$listings" --bind 127.0.0.1 --port 80 &
    server_pid=$!
    for _ in $(seq 1 50); do
        (exec 3<>/dev/tcp/127.0.0.1/80) 2>/dev/null && break
        sleep 0.1
    done
fi

program="$PWD/build/run"
mkdir -p "$program"
cp build/Vistrel.exe "$program/"
if [ -n "$channels" ]; then
    mkdir -p "$program/data"
    {
        printf '<settings>\r\n'
        for id in ${channels//,/ }; do
            printf '<channel id="%s" on="1"/>\r\n' "$id"
        done
        printf '</settings>\r\n'
    } >"$program/data/settings.xml"
fi

source scripts/wine-env.sh
headless=""
if [ -z "${DISPLAY:-}" ]; then
    start_xvfb
    headless=1
fi
cleanup() {
    [ -n "$server_pid" ] && $sudo kill "$server_pid" 2>/dev/null || true
    stop_xvfb
}
trap cleanup EXIT
boot_wine
if [ -n "$channels" ]; then
    wine reg add 'HKCU\Software\Tuvessa\Vistrel\Vistrel' /v FirstRun /t REG_DWORD /d 1 /f \
        </dev/null >/dev/null 2>&1 || true
fi

if [ -n "$headless" ]; then
    wine "$program/Vistrel.exe" </dev/null >/dev/null 2>&1 &
    sleep "${VISTREL_SHOT_DELAY:-8}"
    import -window root "$program/screenshot.png"
    echo "Screenshot: $program/screenshot.png"
    wineserver -k || true
else
    wine "$program/Vistrel.exe"
fi
