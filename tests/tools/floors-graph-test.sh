#!/usr/bin/env bash
# docs/floors.dot is the graph scripts/check-layers.sh --graph draws of the
# source tree: any include added or removed between the folders changes an
# arrow's count, and the page must say so.
set -u
root="$1"
drawn=$(bash "$root/scripts/check-layers.sh" --graph "$root")
if ! printf '%s\n' "$drawn" | diff -u "$root/docs/floors.dot" -; then
  echo "docs/floors.dot is not the graph of the includes: bash scripts/check-layers.sh --graph > docs/floors.dot"
  exit 1
fi
echo "docs/floors.dot is the graph of the includes"
