#!/usr/bin/env bash
# Sets up, builds and launches Vellora.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELLORA_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh" "$build"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-app: no display; starting Vellora under Xvfb"
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$build/bin/Vellora" "$@"
fi
exec "$build/bin/Vellora" "$@"
