#!/bin/sh
# One load-generator run: raises the descriptor limit, pins the generator to core 1 (the
# server goes to core 0). Options: see bench/README.md.
ulimit -n "$(ulimit -Hn)" || exit 1
here=$(dirname "$0")
exec taskset -c 1 node "$here/loadgen.mjs" "$@"
