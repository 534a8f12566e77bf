#!/usr/bin/env bash
# scripts/install-app.sh, which scripts/build.sh runs, for a user with a fresh home folder: the
# program and its man page land under ~/.local, the desktop entry where menus look, valid, naming
# the installed program and an icon that the hicolor theme holds.
#   install-app-test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../support/test-common.sh"
require_program desktop-file-validate "desktop-file-utils; scripts/setup.sh --with-test-tools installs it"

source_dir="$1"
build="$2"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

out="$(env -u XDG_DATA_HOME HOME="$home" bash "$source_dir/scripts/install-app.sh" "$build")"
echo "$out"
share="$home/.local/share"
entry="$share/applications/tessavore.desktop"

[[ -x "$home/.local/bin/tessavore" ]] || fail "tessavore is not in ~/.local/bin"
grep -q '^\.TH TESSAVORE 1' "$share/man/man1/tessavore.1" || fail "no man page in ~/.local/share/man/man1"
desktop-file-validate "$entry" || fail "the installed desktop entry is not valid"

exec_line="$(grep '^Exec=' "$entry")"
[[ "$exec_line" == "Exec=$home/.local/bin/tessavore" ]] || fail "the entry runs '$exec_line'"
"${exec_line#Exec=}" --help | grep -q '^Usage: tessavore' || fail "the entry's program does not run"

icon="$(sed -n 's/^Icon=//p' "$entry")"
[[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ]] || fail "the hicolor theme holds no icon '$icon'"
echo "PASS"
