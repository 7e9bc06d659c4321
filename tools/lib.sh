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

# The program's version, as the CMakeLists.txt of the source folder SOURCE
# gives it.
kolvo_version() {
  sed -n 's/^project(KolvoWandler VERSION \([0-9.]*\).*/\1/p' "$1/CMakeLists.txt"
}

# Checks the guide that a setup installed into the folder PROGRAMS, against
# window/hilfe.html of the source folder SOURCE, and its Start-menu shortcut
# LINK.
check_installed_help() {
  cmp -s "$2/Kolvo-Wandler Hilfe.html" "$1/window/hilfe.html" ||
    fail "Kolvo-Wandler Hilfe.html fehlt oder ist nicht window/hilfe.html: $(ls -A "$2")"
  [ -n "$3" ] && [ -f "$3" ] || fail "kein Eintrag „Kolvo-Wandler Hilfe“ im Startmenü"
  # A shortcut holds its target's path as the names of its folders and file.
  strings -el "$3" | tr '\n' '/' |
    grep -q 'Program Files/Kolvo-Wandler/Kolvo-Wandler Hilfe\.html/' ||
    fail "„Kolvo-Wandler Hilfe“ zeigt nicht auf die installierte Hilfe: $(strings -el "$3")"
}

# Checks the licence notice that a setup installed into the folder PROGRAMS
# against the one that the build in the folder BUILD made: the same file,
# which names Qt's licence and the way to link the programs anew.
check_installed_notice() {
  cmp -s "$2/Lizenzen.txt" "$1/Lizenzen.txt" ||
    fail "Lizenzen.txt fehlt oder ist nicht die des Baus: $(ls -A "$2")"
  grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$2/Lizenzen.txt" && grep -q "neu-linken" "$2/Lizenzen.txt" ||
    fail "Lizenzen.txt nennt die LGPL von Qt nicht, oder nicht, wie man neu linkt"
}
