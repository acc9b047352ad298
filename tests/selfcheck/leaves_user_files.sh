#!/usr/bin/env bash
# Fills the (throwaway) user folders with settings and data, runs the self-check, and
# compares a checksum of every file before and after.
set -euo pipefail
binary=$1
mkdir -p "$XDG_CONFIG_HOME/tidewick" "$XDG_DATA_HOME/Tidewick"
printf '{"aiEnabled":{"type":"bool","value":false},"theme":{"type":"string","value":"dark"}}\n' \
  > "$XDG_CONFIG_HOME/tidewick/app.tidewick.Tidewick.json"
printf 'cache' > "$XDG_DATA_HOME/Tidewick/mail.sqlite"
sum() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum; find . | sort) | sha256sum; }
before="$(sum "$XDG_CONFIG_HOME") $(sum "$XDG_DATA_HOME") $(sum "$XDG_CACHE_HOME")"
before_tmp=$(ls -A "$TMPDIR" | sort)
out=$("$binary" --self-check)
after="$(sum "$XDG_CONFIG_HOME") $(sum "$XDG_DATA_HOME") $(sum "$XDG_CACHE_HOME")"
after_tmp=$(ls -A "$TMPDIR" | sort)
tail -n 1 <<<"$out" | grep -qx 'self-check ok' || { echo "self-check did not pass"; exit 1; }
[ "$before" = "$after" ] || { echo "the self-check changed the user's files"; exit 1; }
[ "$before_tmp" = "$after_tmp" ] || { echo "the self-check left scratch files: $after_tmp"; exit 1; }
echo "user files unchanged"
