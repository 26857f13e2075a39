#!/bin/sh
# Installs what is missing, builds Cartolle and runs every test: once as
# built for use, then each fuzz target for a short while on its seed corpus,
# then the tests once more with AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

echo "== Tests"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DCARTOLLE_BENCHMARKS=OFF
cmake --build build-test -j"$jobs"
(cd build-test && ctest --output-on-failure)

echo "== Fuzzing, 30 seconds a target"
sh scripts/fuzz.sh 30

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DCARTOLLE_BENCHMARKS=OFF -DCARTOLLE_SANITIZE=ON
cmake --build build-asan -j"$jobs"
(cd build-asan &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure)
