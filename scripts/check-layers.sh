#!/bin/bash
# Checks that every library includes only its own headers and those of the
# libraries its CMakeLists names on its "# May use:" line; a library whose
# CMakeLists has no such line fails too.
# Usage: scripts/check-layers.sh [source folder]
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

libraries=(base program estimate link link/ui sender sender/ui history history/ui input widgets shopfloor shopfloor/ui app sim)

declare -A owner
for library in "${libraries[@]}"; do
  for header in "$library"/*.h; do
    [ -e "$header" ] || continue
    name=${header##*/}
    # A name two libraries share is taken to be the including library's own.
    [ -z "${owner[$name]:-}" ] && owner[$name]=$library
  done
done

failures=0
for library in "${libraries[@]}"; do
  line=$(grep -m1 '^# May use:' "$library/CMakeLists.txt")
  if [ -z "$line" ]; then
    echo "$library/CMakeLists.txt: no \"# May use:\" line"
    failures=$((failures + 1))
    continue
  fi
  declare -A allowed=([$library]=1)
  IFS=',' read -ra uses <<< "${line#\# May use:}"
  for use in "${uses[@]}"; do
    use=$(echo "$use" | sed 's/^ *//; s/[ .]*$//')
    allowed[$use]=1
  done
  for file in "$library"/*.h "$library"/*.cpp; do
    [ -e "$file" ] || continue
    while IFS= read -r included; do
      name=${included##*/}
      [ -e "$library/$name" ] && continue
      from=${owner[$name]:-}
      if [ -n "$from" ] && [ -z "${allowed[$from]:-}" ]; then
        echo "$file includes $included of $from; $library may use:${line#\# May use:}"
        failures=$((failures + 1))
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done
  unset allowed
done

if [ "$failures" -gt 0 ]; then
  echo "$failures include(s) against the layers"
  exit 1
fi
echo "every library includes only what it may use"
