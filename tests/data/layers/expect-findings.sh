#!/bin/sh
# Runs the layer check on a small tree holding one include of each wrong kind
# and passes when it fails naming all three.
out=$("$1" "$2" "$3")
status=$?
echo "$out"
[ $status -eq 1 ] || { echo "expected exit 1, got $status"; exit 1; }
for want in 'low -> high ("high/Up.h") runs against the order' \
            'third-party header <SDL.h> above the platform' \
            'the platform includes "low/Down.h"'; do
  echo "$out" | grep -qF "$want" || { echo "missing: $want"; exit 1; }
done
