#!/usr/bin/env bash
# Sets up what is missing, builds the plug-ins, the factory presets and the renderer, and makes
# the Debian package build/tessavore_0.1.0_amd64.deb (CPack's DEB generator; dependencies from
# dpkg-shlibdeps). Install it with: sudo apt install ./build/tessavore_0.1.0_amd64.deb
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSAVORE_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAVORE_BUILD_TOOLS=ON
cmake --build "$build" --target TESSAVORE_VST3 TESSAVORE_LV2 tessavore_factory_presets tessavore-render tessavore_app tessavore_package_docs
(cd "$build" && cpack --config CPackConfig.cmake)
echo "package: $build/tessavore_0.1.0_amd64.deb"
