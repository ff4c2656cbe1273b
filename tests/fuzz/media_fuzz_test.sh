#!/usr/bin/env bash
# ctest's media_fuzz: a clang build and a minute of fuzzing (scripts/fuzz.sh), so it runs only
# when ctest was asked for its label (`ctest -L fuzz`). ctest is this script's parent; when its
# command line selects no "fuzz" label, the test reports itself skipped.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
asked=0
if [ -r "/proc/$PPID/cmdline" ]; then
  mapfile -d '' args <"/proc/$PPID/cmdline"
  for i in "${!args[@]}"; do
    case "${args[$i]}" in
      -L | --label-regex) [[ "${args[$((i + 1))]:-}" == *fuzz* ]] && asked=1 ;;
      -L*fuzz* | --label-regex=*fuzz*) asked=1 ;;
    esac
  done
fi
if [ "$asked" -eq 0 ]; then
  echo "media_fuzz: skipped; run it with ctest -L fuzz"
  exit 77
fi
exec bash "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-60}"
