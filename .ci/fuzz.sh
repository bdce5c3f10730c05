#!/usr/bin/env bash
# Fuzzing: builds the libFuzzer targets with clang 14 (AddressSanitizer + UndefinedBehaviorSanitizer),
# seeds them from the synthesizer, replays each target's corpus (the seeds and whatever earlier
# runs in this build directory added), then runs it for a bounded time. Any finding fails the script.
#   bash .ci/fuzz.sh [SECONDS_PER_TARGET]   (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
build=build-fuzz

fuzzer_runtime=$(ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null || true)
if ! command -v clang++ >/dev/null || [[ -z "$fuzzer_runtime" ]]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends clang libclang-rt-14-dev
fi

echo "== Fuzz targets (clang, libFuzzer, ASan + UBSan)"
cmake --preset fuzz  # into build-fuzz/
cmake --build --preset fuzz -j "$(nproc)"
bash fuzz/make_corpus.sh "$build"

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
targets=(info_line_fuzzer event_pair_fuzzer event_decoder_fuzzer sampled_converter_fuzzer grouped_table_fuzzer
  conversion_fuzzer)
# The targets run side by side, one per processor, each for the same time as alone: the machine's
# processors fuzz at once instead of in turn.
fuzz_one() {  # TARGET: runs it; its exit status goes to BUILD/TARGET.status
  local target=$1 status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$build/fuzz-corpus/$target" >"$build/$target.log" 2>&1 || status=$?
  echo "$status" >"$build/$target.status"
}
echo "== ${targets[*]}: ${seconds} s each, $(nproc) at a time"
running=0
for target in "${targets[@]}"; do
  fuzz_one "$target" &
  running=$((running + 1))
  if ((running >= $(nproc))); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
failed=()
summary=()
for target in "${targets[@]}"; do
  log="$build/$target.log"
  status=$(cat "$build/$target.status")
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  summary+=("$target: ${executions:-?} executions, exit status $status")
  if ((status != 0)); then
    failed+=("$target")
    tail -n 60 "$log"
  fi
done
printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "Fuzzing found problems in: ${failed[*]} (inputs in $artifacts)"
  exit 1
fi
