#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and undefined-behaviour sanitizers),
# writes the seed corpus, replays every seed, then fuzzes the media decoders for a bounded time.
# A crash, a sanitizer report, a leak, an input that runs longer than FUZZ_TIMEOUT seconds or a
# process above FUZZ_RSS_MB is a finding: its input is kept under <build>/findings/ and the
# script fails.
# Usage: scripts/fuzz.sh [seconds]   (default 60)
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_TIMEOUT (20), FUZZ_RSS_MB (2048),
# FUZZ_JOBS (parallel fuzzing processes, 1), FUZZ_ARGS (more libFuzzer flags).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
timeout="${FUZZ_TIMEOUT:-20}"
rss="${FUZZ_RSS_MB:-2048}"
jobs="${FUZZ_JOBS:-1}"
read -r -a extra <<<"${FUZZ_ARGS:-}"

export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELLORA_FUZZ=ON
fi
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-6}"
target="$build/fuzz/media_fuzz"

seeds="$build/corpus/seeds"
corpus="$build/corpus/grown"
findings="$build/findings/$(date -u +%Y%m%dT%H%M%SZ)"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$findings"
bash "$root/fuzz/make-corpus.sh" "$seeds"

# Inputs are written under the build tree, not the shared /tmp.
export TMPDIR="$build/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp:print_suppressions=0}"
limits=(-timeout="$timeout" -rss_limit_mb="$rss" -malloc_limit_mb="$rss")

# Every seed on its own first, so a known bad file is reported rather than quietly dropped by
# the fuzzing; a failing seed then leaves the corpus, so the fuzzing does not wait on it again.
for file in "$seeds"/*; do
  name="$(basename "$file")"
  if ! "$target" "${limits[@]}" "$file" >"$findings/$name.log" 2>&1; then
    mv "$file" "$findings/seed-failed-$name"
    echo "fuzz: the seed $name fails: $findings/$name.log"
  else
    rm -f "$findings/$name.log"
  fi
done

# Then the fuzzing proper; its processes keep going past a finding, so one run reports several.
"$target" "${limits[@]}" -max_total_time="$seconds" -fork="$jobs" -ignore_crashes=1 \
  -ignore_timeouts=1 -ignore_ooms=1 -artifact_prefix="$findings/" -print_final_stats=1 \
  "${extra[@]}" "$corpus" "$seeds" 2>&1 | tee "$findings/fuzz.log" | grep -E "^(INFO: fuzzed|#|==[0-9]+==ERROR|SUMMARY)" || true

mapfile -t found < <(find "$findings" -maxdepth 1 -type f \
  \( -name 'seed-failed-*' -o -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
  -o -name 'oom-*' \) | sort)
if [ "${#found[@]}" -gt 0 ]; then
  echo "fuzz: ${#found[@]} finding(s) in $findings:"
  printf '  %s\n' "${found[@]}"
  echo "fuzz: replay one with $target -timeout=$timeout -rss_limit_mb=$rss FILE"
  exit 1
fi
echo "fuzz: no finding in ${seconds} s"
rmdir "$findings" 2>/dev/null || true
