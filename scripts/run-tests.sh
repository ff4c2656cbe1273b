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
ctest --output-on-failure -j "$(nproc)" "$@"
