#!/bin/sh
# Builds the benchmarks in Release and runs every bench_* program, in name
# order. Arguments are passed to each of them.
#
#   bench/run.sh                 all benchmarks, default sizes
#   JOBS=1 bench/run.sh          build on one core
#   BUILD_DIR=/tmp/b bench/run.sh
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$source_dir/build-bench}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 1)}

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=ON -DCARTOLLE_BENCHMARKS=ON >/dev/null
# Only the benchmarks and what they link (bench_crawl uses the test helpers).
cmake --build "$build_dir" --parallel "$jobs" --target benchmarks

# The benchmarks need no display.
: "${QT_QPA_PLATFORM:=offscreen}"
export QT_QPA_PLATFORM

found=0
status=0
for bench in $(find "$build_dir" -path '*/CMakeFiles' -prune -o -type f -name 'bench_*' -perm -u+x -print | sort); do
    found=1
    echo "== $(basename "$bench")"
    "$bench" "$@" || status=$?
    echo
done
if [ "$found" -eq 0 ]; then
    echo "no bench_* program was built in $build_dir" >&2
    exit 1
fi
exit "$status"
