#!/usr/bin/env bash
# Runs the week's walk in a Wine prefix of its own, made afresh as a new
# user's would be:  week-run.sh PREFIX TEST-PROGRAM [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1
shift
export WINEPREFIX=$prefix
WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1 || true
rm -rf "$prefix"
source "$here/../scripts/wine-env.sh"
boot_wine
status=0
wine "$@" || status=$?
wineserver -k </dev/null >/dev/null 2>&1 || true
exit $status
