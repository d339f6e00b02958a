#!/usr/bin/env bash
# Checks that every stand-in left in the code is one docs/testing.md names, run by the test
# command as the CTest entry docs.hooks. A stand-in is marked "// hook: until <what>" at its
# definition; the list "Stand-ins that stay" in docs/testing.md has a line for each, starting
# with its file ("- `game/scene/zScene.cpp` ..."), and says why it stays. The check fails on a
# stand-in the list does not name and on a line of the list whose stand-in is gone, so the
# list and the code say the same.
#   bash scripts/check-hooks.sh
set -uo pipefail
cd "$(dirname "$0")/.."
doc=docs/testing.md
code=$(grep -rn '// hook: until' core game platform host main | cut -d: -f1 | sort | uniq -c)
listed=$(sed -n '/^## Stand-ins that stay/,/^## /p' "$doc" | sed -n 's/^- `\([^`]*\)`.*/\1/p' | sort | uniq -c)
if [ "$code" != "$listed" ]; then
    echo "FAIL: the stand-ins in the code (count, file) and the list \"Stand-ins that stay\" in $doc differ:"
    diff <(printf '%s\n' "$code") <(printf '%s\n' "$listed") | sed -n 's/^</  in the code, not listed:/p; s/^>/  listed, not in the code:/p'
    echo "Wire a new stand-in to its real piece, or add a line for it to $doc saying why it stays."
    exit 1
fi
echo "docs.hooks: $(printf '%s\n' "$code" | awk '{n += $1} END {print n + 0}') stand-ins, each listed in $doc"
