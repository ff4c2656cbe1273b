#!/usr/bin/env bash
# Sets up, builds, starts the test servers and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELLORA_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh" "$build"
if [ -x "$root/scripts/test-servers.sh" ]; then
  # shellcheck source=/dev/null
  source "$root/scripts/test-servers.sh"
fi
cd "$build"
# The fuzz run (label "fuzz": a clang build and minutes of fuzzing) is left out unless a label
# is asked for: `scripts/run-tests.sh -L fuzz`.
labels=(-LE fuzz)
for arg in "$@"; do
  case "$arg" in -L | --label-regex | --label-regex=*) labels=() ;; esac
done
ctest --output-on-failure -j "$(nproc)" "${labels[@]}" "$@"
