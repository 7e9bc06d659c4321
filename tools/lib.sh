# What the scripts of tools/ and tests/ share; sourced, never run.

# Says what went wrong, on standard error, and ends the script with status 1.
fail() {
  echo "FEHLER: $*" >&2
  exit 1
}
