#!/usr/bin/env bash
# Checks that a built executable stays within its size limit, so that a change that pulls in a
# large library is caught. Usage: tests/perf/check_size.sh EXECUTABLE MAX-BYTES
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 EXECUTABLE MAX-BYTES" >&2
  exit 2
fi
exe=$1
limit=$2
if [[ ! -f "$exe" ]]; then
  echo "FAIL size: no executable at $exe" >&2
  exit 1
fi
size=$(stat -c %s "$exe")
if ((size > limit)); then
  echo "FAIL size: $exe is $size bytes, $((size - limit)) over the limit of $limit" >&2
  exit 1
fi
echo "PASS size: $exe is $size bytes, within $limit"
