# Sourced by the sanitizer scripts: configure_clang BUILD_DIR CMAKE_OPTION... configures a build of
# the tree in BUILD_DIR with the release's own clang, which scripts/setup.sh --with-test-tools
# installs.
#
# -O1 and line tables only: the sanitizers' own advice for speed, readable reports, and half the
# compile time of -O2 -g.
source "$root/scripts/debian-release.sh"

configure_clang() {
    local build=$1
    shift
    local version
    version="$(release_clang_version)"
    if [ -z "$version" ] || ! command -v "clang++-$version" > /dev/null; then
        echo "no clang of this release installed (run scripts/setup.sh --with-test-tools)" >&2
        return 1
    fi
    local flags="-O1 -gline-tables-only -DNDEBUG"
    cmake -S "$root" -B "$build" -G Ninja \
        "-DCMAKE_C_COMPILER=clang-$version" "-DCMAKE_CXX_COMPILER=clang++-$version" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" \
        "$@"
}
