#!/bin/sh
# The control API under load: the server's CPU per GET /api/v1/state at 300 displays, and the
# schedule fan-out at 300 displays without and with 1,000 state requests a second, in turns.
# Usage: bench/control-api.sh [binary] [turns]  (default build-bench/bin/marvolt, 3 turns)
ulimit -n "$(ulimit -Hn)" || exit 1
here=$(dirname "$0")
binary=${1:-$here/../build-bench/bin/marvolt}
turns=${2:-3}
i=0
while [ "$i" -lt "$turns" ]; do
  for rate in 0 1000; do
    echo "== turn $((i + 1)), state requests per second during the rounds: $rate"
    taskset -c 1 node "$here/loadgen.mjs" --server marvolt --binary "$binary" --displays 300 --rounds 30 \
      --rounds-only yes --schedule-form show --state-samples 3000 --state-rate "$rate" --start-samples 1 |
      grep -E 'fan-out|CPU per round|state|RESULT' | grep -v force_time_sync
  done
  i=$((i + 1))
done
