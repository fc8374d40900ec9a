#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang's libFuzzer in build-fuzz/ and runs each on its
# seeds for the given number of seconds (40 by default). Fails at the first target that crashes,
# hangs or breaks one of its checks; the input that did it is kept as build-fuzz/crash-<target>-*.
#
#   tools/scripts/fuzz.sh [seconds-per-target]
#
# The runs start from a fixed seed (OSTREL_FUZZ_SEED, 1 by default), so that the two minutes of
# ./test.sh walk the same inputs on every machine; OSTREL_FUZZ_SEED=0 lets libFuzzer pick one for
# a long run that should go somewhere new.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-40}"
seed="${OSTREL_FUZZ_SEED:-1}"
targets=(contact answer amount)

# With Qt 5.15, as the build that runs the fault test; OSTREL_QT=6 fuzzes the Qt 6 build.
cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DOSTREL_QT="${OSTREL_QT:-5}" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

for target in "${targets[@]}"; do
    # New inputs go to the build folder; the seeds in fuzz/corpus stay as they are.
    found="build-fuzz/corpus/$target"
    mkdir -p "$found"
    dict=()
    [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
    log="build-fuzz/fuzz-$target.log"
    echo "Fuzzing $target for ${seconds}s"
    # An input that takes seconds is a stall, as bad as a crash.
    if ! "build-fuzz/fuzz_$target" -seed="$seed" -max_total_time="$seconds" -timeout=10 -max_len=16384 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="build-fuzz/crash-$target-" \
        "${dict[@]}" "$found" "fuzz/corpus/$target" >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "fuzz_$target failed; its whole output is in $log" >&2
        exit 1
    fi
    grep -E '^Done ' "$log"
done
