#!/usr/bin/env bash
# Builds everything and runs every test: the Windows tests under Wine and Xvfb,
# the portable readers natively under AddressSanitizer and UBSan, and their
# fuzz targets for a short run each.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
bash scripts/build.sh

source scripts/wine-env.sh
[ -n "${VISTREL_KEEP_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] || start_xvfb
trap 'stop_xvfb; wineserver -k >/dev/null 2>&1 || true' EXIT
boot_wine

status=0
echo "== Windows tests (Wine) =="
(cd build && ctest --output-on-failure -j4) || status=1
echo "== Native tests (sanitizers) =="
(cd build-native && ctest --output-on-failure -j4) || status=1
echo "== Fuzz targets (libFuzzer, ASan, UBSan; 20 s each on its corpus) =="
(cd build-fuzz && ctest --output-on-failure -j4) || status=1
exit $status
