#!/usr/bin/env bash
# Checks that every room of the product includes only the rooms below it.
# A room names, after its colon, the include prefixes it may use besides its own.
# Usage: scripts/check-layers.sh [source root]; prints each include that
# reaches up or sideways and exits 1 when there is one.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# folder        prefix          may include
rooms=(
  "data/core      core"
  "data/rows      rows            core"
  "data/filter    filter          rows core"
  "data/formula   formula         core"
  "data/sql       sql             rows core"
  "data/dataset   dataset         sql filter formula rows core"
  "data/import    import          dataset sql filter formula rows core"
  "catalog        catalog         dataset sql filter formula rows core"
  "catalog/tools  catalog/tools   catalog dataset sql filter formula rows core"
  "engine/window  window          catalog dataset sql filter formula rows core"
  "engine/widgets widgets         window catalog dataset sql filter formula rows core"
  "engine/framework framework     widgets window catalog dataset sql filter formula rows core"
  "forms          forms           framework widgets window catalog import dataset sql filter formula rows core"
  "reports        reports         framework widgets window catalog dataset sql filter formula rows core"
  "shell          shell           framework widgets window catalog dataset sql filter formula rows core"
)

known="core rows filter formula sql dataset import catalog catalog/tools window widgets framework forms reports shell app"
failed=0
for entry in "${rooms[@]}"; do
  read -r folder own allowed <<<"$entry"
  allowed=" $own $allowed "
  for file in "$root/$folder"/*.h "$root/$folder"/*.cpp; do
    [[ -e $file ]] || continue
    while IFS= read -r line; do
      target=${line#*\"}; target=${target%\"*}
      if [[ $target != */* ]]; then
        echo "${file#"$root"/}: #include \"$target\" names no room"
        failed=1
        continue
      fi
      prefix=${target%/*}
      [[ " $known " == *" $prefix "* ]] || continue
      if [[ $allowed != *" $prefix "* ]]; then
        echo "${file#"$root"/}: #include \"$target\" reaches above or beside ${own}"
        failed=1
      fi
    done < <(grep -E '^\s*#\s*include\s+"' "$file" || true)
  done
done
exit $failed
