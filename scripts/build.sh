#!/usr/bin/env bash
# Builds the Windows program and its tests (build/) and the portable readers
# natively with the sanitizers (build-native/) and as fuzz targets (build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"

if [ "${1:-}" != "--windows-only" ]; then
    cmake -S . -B build-native -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build build-native -j"$jobs"
    # The fuzz targets, with clang's libFuzzer.
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DVISTREL_FUZZ=ON >/dev/null
    cmake --build build-fuzz -j"$jobs"
fi
