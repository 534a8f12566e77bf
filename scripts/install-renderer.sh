#!/usr/bin/env bash
# Installs the built tessavore-render for the current user: the program into ~/.local/bin, where
# a user's own programs go (Debian's login profile puts it on the PATH once it exists), and its
# man page into ~/.local/share/man/man1, where man finds it from there. The Debian package
# installs into /usr/bin instead.
#
#   scripts/install-renderer.sh [BUILD_DIR]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${TESSAVORE_BUILD_DIR:-$root/build}}"
bin_dir="$HOME/.local/bin"
man_dir="$HOME/.local/share/man/man1"

mkdir -p "$bin_dir" "$man_dir"
install -m 755 "$build/render/tessavore-render" "$bin_dir/tessavore-render"
install -m 644 "$build/render/tessavore-render.1" "$man_dir/tessavore-render.1"
echo "installed $bin_dir/tessavore-render and its man page"

case ":$PATH:" in
    *":$bin_dir:"*) echo "tessavore-render is on your PATH: run it by its name" ;;
    *) echo "$bin_dir is not on your PATH yet: log in again (Debian's ~/.profile adds it once it exists), or run $bin_dir/tessavore-render" ;;
esac
