# Sourced by the shell tests: their failure and skip conventions (CTest reads exit code 77 as
# skipped).

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# require_program PROGRAM [WHERE_FROM]: skips the test unless PROGRAM is installed.
require_program() {
    if ! command -v "$1" > /dev/null; then
        echo "SKIP: $1 is not installed${2:+ ($2)}"
        exit 77
    fi
}
