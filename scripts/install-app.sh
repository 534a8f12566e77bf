#!/usr/bin/env bash
# Installs the built tessavore application for the current user, where a desktop finds it: the
# program into ~/.local/bin (beside tessavore-render), its man page into
# ~/.local/share/man/man1, its desktop entry into ~/.local/share/applications and its icon into
# the hicolor theme under ~/.local/share/icons. The Debian package installs into /usr instead.
#
#   scripts/install-app.sh [BUILD_DIR]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${TESSAVORE_BUILD_DIR:-$root/build}}"
bin_dir="$HOME/.local/bin"
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}"
entry="$data_dir/applications/tessavore.desktop"

install -D -m 755 "$build/app/tessavore" "$bin_dir/tessavore"
install -D -m 644 "$build/app/tessavore.1" "$data_dir/man/man1/tessavore.1"
install -D -m 644 "$root/app/tessavore.svg" "$data_dir/icons/hicolor/scalable/apps/tessavore.svg"
# A launcher does not always see the login shell's PATH: the user's entry names the program by
# its full path.
mkdir -p "$(dirname "$entry")"
sed "s|^Exec=tessavore|Exec=$bin_dir/tessavore|" "$root/app/tessavore.desktop" > "$entry"
chmod 644 "$entry"

# Menus pick the entry up at once where the desktop's cache tools are installed.
if command -v update-desktop-database > /dev/null; then
    update-desktop-database -q "$data_dir/applications" || true
fi
if command -v gtk-update-icon-cache > /dev/null && [ -f "$data_dir/icons/hicolor/index.theme" ]; then
    gtk-update-icon-cache -q "$data_dir/icons/hicolor" || true
fi

echo "installed $bin_dir/tessavore, its man page, and its desktop entry $entry with its icon"
