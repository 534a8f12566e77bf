#!/usr/bin/env bash
# scripts/install-renderer.sh, which scripts/build.sh runs, for a user with a fresh home folder:
# the renderer lands in ~/.local/bin with its man page, the script says where, and once that
# folder is on the PATH (as Debian's ~/.profile puts it) the program runs by its bare name.
#   install-renderer-test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

source_dir="$1"
build="$2"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

out="$(HOME="$home" PATH=/usr/bin:/bin bash "$source_dir/scripts/install-renderer.sh" "$build")"
echo "$out"
[[ -x "$home/.local/bin/tessavore-render" ]] || fail "tessavore-render is not in ~/.local/bin"
[[ -f "$home/.local/share/man/man1/tessavore-render.1" ]] || fail "the man page is not in ~/.local/share/man/man1"
grep -q "installed $home/.local/bin/tessavore-render" <<< "$out" || fail "the script does not say where it installed"
grep -q "is not on your PATH yet" <<< "$out" || fail "the script does not say that the folder is not on the PATH"

# A login shell with Debian's profile rule, as /etc/skel/.profile has it.
printf 'if [ -d "$HOME/.local/bin" ] ; then PATH="$HOME/.local/bin:$PATH"; fi\n' > "$home/.profile"
found="$(env -i HOME="$home" PATH=/usr/bin:/bin sh -c '. "$HOME/.profile"; command -v tessavore-render')"
[[ "$found" == "$home/.local/bin/tessavore-render" ]] || fail "a login shell finds '$found'"
env -i HOME="$home" PATH=/usr/bin:/bin sh -c '. "$HOME/.profile"; tessavore-render --help' | grep -q "^Usage: tessavore-render" \
    || fail "tessavore-render --help does not run by its name"

again="$(HOME="$home" PATH="$home/.local/bin:/usr/bin:/bin" bash "$source_dir/scripts/install-renderer.sh" "$build")"
grep -q "is on your PATH" <<< "$again" || fail "a second install does not see the PATH"
echo "PASS"
