#!/usr/bin/env bash
# Builds the Windows program and its tests (build/) and the portable readers
# natively with the sanitizers (build-native/).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"

if [ "${1:-}" != "--windows-only" ]; then
    cmake -S . -B build-native -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build build-native -j"$jobs"
fi
