#!/usr/bin/env bash
# Checks the demo table (data/demo/demos.txt) against the demo data, run by the test command
# as the CTest entry demo.table: every row's INI file, pad script and hazard script exist in
# data/demo, its pictures lie within its frames and the golden files they name are in
# tests/golden; a fault names its row.
#   bash scripts/check-demos.sh           the table
#   bash scripts/check-demos.sh --faults  the check itself (CTest's demo.table.faults): a
#                                         table with a fault in every row but one fails,
#                                         naming each faulty row and no other
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/demos.sh
if [ "${1:-}" != --faults ]; then
    demo_check data/demo && echo "the demo table's $(demo_rows | wc -l) rows are whole"
    exit
fi
if out=$(DEMO_TABLE=tests/tools/demoTableFaults.txt demo_check data/demo); then
    echo "FAIL: a table of faulty rows passed"
    exit 1
fi
printf '%s\n' "$out"
fail=0
for row in good nopad noini late nohaz nocount nogolden badpicture badexit; do
    printf '%s\n' "$out" | grep -q "^$row: " || { echo "FAIL: no fault named for row $row"; fail=1; }
done
if printf '%s\n' "$out" | grep -q "^good: " && [ "$(printf '%s\n' "$out" | grep -c "^good: ")" -ne 1 ]; then
    echo "FAIL: the good row was faulted more than once"
    fail=1
fi
exit $fail
