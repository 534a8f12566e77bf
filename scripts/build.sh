#!/usr/bin/env bash
# Sets up what is missing, builds TESSAVORE.vst3, TESSAVORE.lv2, the factory presets, the
# tools and the tessavore application, installs the bundles into ~/.vst3 and ~/.lv2, the
# presets into ~/.vst3/presets/quillastro/TESSAVORE, tessavore-render and tessavore into
# ~/.local/bin (the application with its desktop entry and icon under ~/.local/share), and
# shows it working: loaded the way a host loads it, then rendering a demo.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSAVORE_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAVORE_BUILD_TOOLS=ON
cmake --build "$build" --target TESSAVORE_VST3 TESSAVORE_LV2 tessavore_factory_presets tessavore-host tessavore-render tessavore_render_manpage tessavore-demo-signal tessavore_app tessavore_app_manpage

# replace_dir SOURCE DESTINATION: DESTINATION becomes a copy of SOURCE.
replace_dir() {
    mkdir -p "$(dirname "$2")"
    rm -rf "$2"
    cp -R "$1" "$2"
    echo "installed $2"
}

install_dir="$HOME/.vst3"
replace_dir "$build/TESSAVORE_artefacts/Release/VST3/TESSAVORE.vst3" "$install_dir/TESSAVORE.vst3"
replace_dir "$build/TESSAVORE_artefacts/Release/LV2/TESSAVORE.lv2" "$HOME/.lv2/TESSAVORE.lv2"

# The factory presets, where VST3 hosts look for a vendor's presets of a plug-in.
preset_dir="$install_dir/presets/quillastro/TESSAVORE"
mkdir -p "$preset_dir"
cp "$build"/presets/*.vstpreset "$preset_dir/"
echo "installed $(ls "$build"/presets/*.vstpreset | wc -l) factory presets into $preset_dir"

# The renderer where the user's shell finds it, as the manual calls it: by its name.
bash "$root/scripts/install-renderer.sh" "$build"

# The application, where the desktop's menus and the shell find it.
bash "$root/scripts/install-app.sh" "$build"
echo

"$build/host/tessavore-host" "$install_dir/TESSAVORE.vst3"
echo

# A short generated demo (drum-like bursts over a bass line) rendered at the defaults.
TESSAVORE_BIN_DIR="$build/render" bash "$root/scripts/demo.sh" "$build/demo"
