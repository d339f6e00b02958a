#!/usr/bin/env bash
# Checks that README.md and the program agree, run by the test command as the CTest entry
# docs.readme:
#   - every option that `qv27 -help` lists is named in README.md;
#   - every -option that README.md names is one the program knows: one that the help lists,
#     or one that the program, given it before -help, does not call an unknown option (so
#     -h, --help and an option named without its value count);
#   - every relative link in README.md and docs/*.md leads to a file or folder that exists.
# Every "-word" in README.md that starts a word is taken for an option of the program, so
# the flags of other commands belong in docs/.
#   bash scripts/check-docs.sh PROGRAM
set -uo pipefail
prog=${1:?usage: bash scripts/check-docs.sh PROGRAM}
prog=$(realpath "$prog")
cd "$(dirname "$0")/.."
readme=README.md
fail=0

help=$("$prog" -help) || { echo "FAIL: $prog -help exited with status $?"; exit 1; }
# "  -data=DIR              the game's data ..." gives "-data=", "  -window ..." gives "-window".
listed=$(printf '%s\n' "$help" | sed -n 's/^  \(-[a-z][a-z0-9]*=\{0,1\}\).*/\1/p')
[ -n "$listed" ] || { echo "FAIL: $prog -help lists no option"; exit 1; }
for opt in $listed; do
    if ! grep -qF -- "$opt" "$readme"; then
        echo "FAIL: option $opt, listed by qv27 -help, is not in $readme"
        fail=1
    fi
done

# Options named in the README: a "-" or "--" that starts a word, then letters and digits,
# and the "=" when there is one.
named=$(grep -oE '(^|[][ `(|,])--?[a-z][a-z0-9]*=?' "$readme" | sed 's/^[][ `(|,]//' | sort -u)
for opt in $named; do
    # The help lists the rows of the table the program reads its options with; only the
    # others (-h, --help, an option named without its value) need a run of their own.
    if printf '%s\n' $listed | grep -qxF -- "$opt"; then
        continue
    fi
    out=$("$prog" "$opt" -help 2>&1 >/dev/null)
    if printf '%s' "$out" | grep -q "unknown option"; then
        echo "FAIL: $readme names $opt, which the program does not know: $out"
        fail=1
    fi
done

# Relative links: [text](path) and [text](path#anchor), from the file's own folder.
for md in "$readme" docs/*.md; do
    [ -f "$md" ] || continue
    dir=$(dirname "$md")
    while IFS= read -r target; do
        case "$target" in http://* | https://* | mailto:* | \#*) continue ;; esac
        path=${target%%#*}
        if [ ! -e "$dir/$path" ]; then
            echo "FAIL: $md links to $target, which does not exist"
            fail=1
        fi
    done < <(grep -oE '\]\([^)[:space:]]+\)' "$md" | sed 's/^](//; s/)$//' | sort -u)
done

if [ "$fail" = 0 ]; then
    echo "README.md names the $(echo $listed | wc -w) options of qv27 -help; its" \
        "$(echo $named | wc -w) options are known to the program; the links lead to files"
fi
exit "$fail"
