#!/bin/sh
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each for SECONDS
# (default 30) on a copy of its seed corpus under tests/fuzz/corpus, so the
# corpus in the repository stays as it is. Fails when a target crashes or
# finds a broken property; the input that did it is kept in
# build-fuzz/crashes/.
#
#     sh scripts/fuzz.sh [SECONDS]
set -eu

seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
targets="fuzz_extract_links fuzz_page_request fuzz_sitemap_escape fuzz_robots"

sh "$root/scripts/install-deps.sh"

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" \
    -DCARTOLLE_FUZZ=ON -DBUILD_TESTING=OFF -DCARTOLLE_BENCHMARKS=OFF
# shellcheck disable=SC2086
cmake --build "$build" --parallel 1 --target $targets

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/crashes"

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=""
for target in $targets; do
    mkdir -p "$work/$target"
    cp "$root/tests/fuzz/corpus/$target/"* "$work/$target/"
    dictionary="$root/tests/fuzz/$target.dict"
    set -- -max_total_time="$seconds" -jobs=1 -print_final_stats=1 -timeout=10 \
        -artifact_prefix="$build/crashes/$target-"
    if [ -f "$dictionary" ]; then
        set -- "$@" -dict="$dictionary"
    fi

    echo "== $target: $seconds s"
    # With -jobs the run writes fuzz-0.log in the current folder and shows
    # it when the job ends; only the summary and a failure's report are kept.
    output="$work/$target.out"
    status=0
    (cd "$work" && "$build/tests/fuzz/$target" "$@" "$work/$target") >"$output" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$output"
        failed="$failed $target"
    fi
    executions=$(grep 'stat::number_of_executed_units' "$output" | tail -n 1 | awk '{print $2}')
    coverage=$(grep -E '^#[0-9]+.* cov: ' "$output" | tail -n 1 | sed -E 's/.* (cov: [0-9]+) (ft: [0-9]+).*/\1 \2/')
    echo "== $target: executions ${executions:-?}, ${coverage:-cov: ? ft: ?}, exit status $status"
done

if [ -n "$failed" ]; then
    echo "Fuzzing found faults in:$failed (inputs in $build/crashes/)"
    exit 1
fi
echo "Fuzzing found no fault."
