#!/usr/bin/env bash
# Names the first frame where two hash files (written by -hash=FILE) differ, and whether
# the picture, the game state, the saved progress or several went another way there. Exit status 0 when the files
# are the same, 1 when they differ, 2 on a usage error.
#   bash scripts/replay-diff.sh A B
set -euo pipefail
if [ $# -ne 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
    echo "usage: $0 HASHFILE_A HASHFILE_B" >&2
    exit 2
fi
paste -d '|' "$1" "$2" | awk -F '|' -v A="$1" -v B="$2" '
{
    la = $1; lb = $2
    if (la == lb) next
    if (la == "") { split(lb, fb, " "); print "first difference: frame " fb[1] ": " A " ends after " NR - 1 " frames"; exit 1 }
    if (lb == "") { split(la, fa, " "); print "first difference: frame " fa[1] ": " B " ends after " NR - 1 " frames"; exit 1 }
    split(la, fa, " "); split(lb, fb, " ")
    what = ""
    if (fa[1] != fb[1]) what = "frame numbers " fa[1] " and " fb[1]
    else {
        if (fa[2] != fb[2]) what = "picture"
        if (fa[3] != fb[3]) what = (what == "" ? "" : what " and ") "game state"
        if (fa[4] != fb[4]) what = (what == "" ? "" : what " and ") "saved progress"
    }
    print "first difference: frame " fa[1] " (line " NR "): " what
    print "  " A ": " la
    print "  " B ": " lb
    exit 1
}
' && { echo "same: $(wc -l <"$1") frames"; exit 0; }
exit 1
