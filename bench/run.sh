#!/bin/sh
# Builds the Release server and compares it with the baseline at 100, 300 and 1000 displays.
# Raises the descriptor limit and pins the generator to core 1 (servers run on core 0).
# Options are passed on to compare.mjs: see bench/README.md.
ulimit -n "$(ulimit -Hn)" || exit 1
here=$(dirname "$0")
exec taskset -c 1 node "$here/compare.mjs" "$@"
