# Sourced by the sanitizer scripts: configure_clang BUILD_DIR CMAKE_OPTION... configures a clang 14
# build of the tree in BUILD_DIR.
#
# -O1 and line tables only: the sanitizers' own advice for speed, readable reports, and half the
# compile time of -O2 -g.
configure_clang() {
    local build=$1
    shift
    local flags="-O1 -gline-tables-only -DNDEBUG"
    cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" \
        "$@"
}
