# Shared by the build scripts (sourced, not run).

# qv27_configure DIR TYPE [CMAKE OPTION...]: configures a Ninja build of the repository in
# DIR with build type TYPE, through the compiler cache when it is installed. The cache keys
# on paths relative to the repository, so every clone of it (CI's fresh checkout, a second
# worktree) finds the objects an earlier one compiled; the launcher carries those settings, so a
# later `cmake --build` from any shell finds them too. The libraries and test programs
# compile the standard headers once into a precompiled header, which the cache can only keep
# units of with the sloppiness below (it cannot see what a precompiled header defines).
qv27_configure() {
    local dir=$1 type=$2
    shift 2
    local launcher=()
    if command -v ccache >/dev/null; then
        local sloppy=pch_defines,time_macros
        export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=$sloppy
        local cache="env;CCACHE_BASEDIR=$PWD;CCACHE_NOHASHDIR=1;CCACHE_SLOPPINESS=$sloppy;ccache"
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER="$cache" -DCMAKE_C_COMPILER_LAUNCHER="$cache")
    fi
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "$@" >/dev/null
    # What the build goes without (CMake writes a line for each optional library it lacks).
    local line
    while IFS= read -r line; do
        echo "qv27: this build lacks $line" >&2
    done <"$dir/lacks.txt"
}
