# The demo table (data/demo/demos.txt), read by the scripts: source it, then
#   demo_rows            prints every row's name, in the table's order
#   demo_row NAME        sets ROW_NAME ROW_INI ROW_PAD ROW_FRAMES ROW_OPTIONS ROW_PICTURES
#                        (the frames, comma-separated) ROW_GOLDENS (FRAME:GOLDEN of every
#                        picture that names its golden file, comma-separated) ROW_WAV and
#                        ROW_BADPICTURES (the picture entries that are not "FRAME[ GOLDEN]:
#                        what it shows", separated by "; "); false when there is no row NAME
#   demo_args NAME DATA OUT  prints the program's arguments for the row, one a line
#   demo_exit NAME       prints the exit status the row's run ends with (its exit=N, else 0)
#   demo_check DATA      checks every row against the demo data in DATA (INI files, pad
#                        scripts, hazard scripts, picture frames within the run, golden
#                        files in DEMO_GOLDEN, tests/golden by default); prints each fault
#                        with its row's name
DEMO_TABLE=${DEMO_TABLE:-data/demo/demos.txt}
# How many frames before each picture scripts/run.sh's runs draw (-drawlead=): a picture that
# builds on the frames before it (a fade, a trail) has them drawn.
DEMO_DRAW_LEAD=${DEMO_DRAW_LEAD:-30}
DEMO_GOLDEN=${DEMO_GOLDEN:-tests/golden}

demo__trim() {
    local s=$1
    s=${s#"${s%%[![:space:]]*}"}
    printf '%s' "${s%"${s##*[![:space:]]}"}"
}

demo_rows() {
    local line
    while IFS= read -r line; do
        case $line in '#'* | '') continue ;; esac
        demo__trim "${line%%|*}"
        echo
    done <"$DEMO_TABLE"
}

demo_row() {
    local want=$1 line name ini pad frames options pictures wav rest
    while IFS= read -r line; do
        case $line in '#'* | '') continue ;; esac
        IFS='|' read -r name ini pad frames options pictures wav rest <<<"$line"
        name=$(demo__trim "$name")
        [ "$name" = "$want" ] || continue
        ROW_NAME=$name
        ROW_INI=$(demo__trim "$ini")
        ROW_PAD=$(demo__trim "$pad")
        ROW_FRAMES=$(demo__trim "$frames")
        ROW_OPTIONS=$(demo__trim "$options")
        [ "$ROW_OPTIONS" = "-" ] && ROW_OPTIONS=
        # "5 frame000005: the legal text; 12: the bar" gives "5,12", its goldens
        # "5:frame000005".
        ROW_PICTURES=$(printf '%s' "$pictures" | tr ';' '\n' |
            sed -n 's/^ *\([0-9][0-9]*\)\( [A-Za-z0-9_]*\)\{0,1\}:.*/\1/p' | paste -sd, -)
        ROW_GOLDENS=$(printf '%s' "$pictures" | tr ';' '\n' |
            sed -n 's/^ *\([0-9][0-9]*\) \([A-Za-z0-9_]*\):.*/\1:\2/p' | paste -sd, -)
        # (sed, not grep -v, which fails a caller's pipefail when every entry is whole)
        ROW_BADPICTURES=$(printf '%s' "$pictures" | tr ';' '\n' |
            sed '/^ *[0-9][0-9]*\( [A-Za-z0-9_]*\)\{0,1\}:/d; /^ *$/d; s/^ *//; s/ *$//' |
            paste -sd';' - | sed 's/;/; /g')
        ROW_WAV=$(demo__trim "$wav")
        [ "$ROW_WAV" = "-" ] && ROW_WAV=
        ROW_EXTRA=$(demo__trim "$rest")
        return 0
    done <"$DEMO_TABLE"
    return 1
}

demo_args() {
    local name=$1 data=$2 out=$3 opt
    demo_row "$name" || return 1
    echo "-data=$data"
    [ "$ROW_INI" = "-" ] || echo "-ini=$ROW_INI"
    echo "-input=$data/$ROW_PAD"
    echo "-frames=$ROW_FRAMES"
    [ -z "$ROW_PICTURES" ] || echo "-png=$ROW_PICTURES"
    echo "-pngdir=$out"
    [ -z "$ROW_WAV" ] || echo "-wav=$out/$ROW_WAV"
    for opt in $ROW_OPTIONS; do
        case $opt in cardblocks=* | exit=*) continue ;; esac
        opt=${opt//\{data\}/$data}
        echo "${opt//\{out\}/$out}"
    done
}

demo_exit() {
    local opt status=0
    demo_row "$1" || return 1
    for opt in $ROW_OPTIONS; do
        case $opt in exit=*) status=${opt#exit=} ;; esac
    done
    echo "$status"
}

demo_check() {
    local data=$1 fail=0 name seen=" " f opt
    for name in $(demo_rows); do
        case $seen in *" $name "*) echo "$name: a second row of the same name"; fail=1 ;; esac
        seen="$seen$name "
        demo_row "$name"
        if [ -n "$ROW_EXTRA" ]; then echo "$name: more than seven fields"; fail=1; fi
        if ! [[ $ROW_FRAMES =~ ^[1-9][0-9]*$ ]]; then
            echo "$name: frames \"$ROW_FRAMES\" is not a count"
            fail=1
            continue
        fi
        [ "$ROW_INI" = "-" ] || [ -f "$data/$ROW_INI" ] || { echo "$name: no INI file $ROW_INI in $data"; fail=1; }
        [ -f "$data/$ROW_PAD" ] || { echo "$name: no pad script $ROW_PAD in $data"; fail=1; }
        [ -n "$ROW_PICTURES" ] || [ -n "$ROW_WAV" ] || { echo "$name: writes no picture and no sound"; fail=1; }
        for f in ${ROW_PICTURES//,/ }; do
            if [ "$f" -gt "$ROW_FRAMES" ]; then
                echo "$name: picture frame $f past its $ROW_FRAMES frames"
                fail=1
            fi
        done
        if [ -n "$ROW_BADPICTURES" ]; then
            echo "$name: picture entries not \"FRAME[ GOLDEN]: what it shows\": $ROW_BADPICTURES"
            fail=1
        fi
        for f in ${ROW_GOLDENS//,/ }; do
            [ -f "$DEMO_GOLDEN/${f#*:}.png" ] || { echo "$name: no golden file $DEMO_GOLDEN/${f#*:}.png"; fail=1; }
        done
        case $ROW_WAV in '' | *.wav) ;; *) echo "$name: sound file $ROW_WAV is not a .wav"; fail=1 ;; esac
        for opt in $ROW_OPTIONS; do
            case $opt in
            *'{data}/'*)
                f=${opt#*\{data\}/}
                [ -f "$data/$f" ] || { echo "$name: no file $f in $data"; fail=1; } ;;
            cardblocks=*) [[ ${opt#cardblocks=} =~ ^[1-9][0-9]*$ ]] || { echo "$name: bad $opt"; fail=1; } ;;
            exit=*) [[ ${opt#exit=} =~ ^[0-9]+$ ]] && [ "${opt#exit=}" -le 255 ] || { echo "$name: bad $opt"; fail=1; } ;;
            -*) ;;
            *) echo "$name: option \"$opt\" does not start with -"; fail=1 ;;
            esac
        done
    done
    return $fail
}
