# What the scripts of tools/ and tests/ share; sourced, never run.

# Says what went wrong, on standard error, and ends the script with status 1.
fail() {
  echo "FEHLER: $*" >&2
  exit 1
}

# Ends, by their ids, the processes of the wine prefix PREFIX, one that the
# calling script made for itself: its programs and its wineserver, found by
# the prefix in their environment. No other wine on the machine is touched.
stop_wine() {
  # Without a prefix every wine on the machine would match.
  [ -n "${1:-}" ] || fail "stop_wine ohne Präfix"
  for proc in /proc/[0-9]*; do
    if grep -qzxF "WINEPREFIX=$1" "$proc/environ" 2>/dev/null; then
      kill -KILL "${proc#/proc/}" 2>/dev/null || true
    fi
  done
}
