#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from the build, unpacked with dpkg -x into
# a scratch root, its VST3 loaded there by tessavore-host, its LV2 bundle listed by lilv, a file
# rendered by the packaged renderer with a packaged preset, and lintian without errors.
#
#   package-test.sh BUILD_DIR TESSAVORE_HOST DEMO_SIGNAL WORKDIR
#
# Exits 77 (skipped) when lintian is not installed.
set -uo pipefail

build=$1
host_program=$2
demo_signal=$3
work=$4

source "$(dirname "${BASH_SOURCE[0]}")/../support/test-common.sh"
require_program lintian

rm -rf "$work"
mkdir -p "$work"
root="$work/root"

echo "== cpack"
(cd "$build" && cpack --config CPackConfig.cmake -B "$work/out") > "$work/cpack.log" 2>&1 || fail "cpack failed; log: $work/cpack.log"
# The build's own architecture: amd64, or arm64 from the cross build.
debs=("$work"/out/tessavore_0.1.0_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one package in $work/out; log: $work/cpack.log"
deb="${debs[0]}"
architecture="$(dpkg-deb -f "$deb" Architecture)"
case "$architecture" in
    amd64) vst3_folder=x86_64-linux ;;
    arm64) vst3_folder=aarch64-linux ;;
    *) fail "a package for $architecture, which this test does not know" ;;
esac
[ "$(basename "$deb")" = "tessavore_0.1.0_$architecture.deb" ] || fail "the package is named $(basename "$deb")"

echo "== control"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "   Depends: $depends"
# Computed by dpkg-shlibdeps from the binaries: the C and C++ runtimes at least, with versions.
for library in libc6 libstdc++6; do
    [[ ", $depends" == *", $library (>= "* ]] || fail "Depends lacks a versioned $library"
done
# The codecs are linked into the renderer: their packages' names change between Debian releases
# (libflac12 in Debian 12, libflac14 in 13), and one package installs on both.
if grep -Eq 'libflac|libvorbis|libogg' <<< "$depends"; then
    fail "Depends names a codec library, which ties the package to one Debian release"
fi

echo "== contents"
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
for path in \
    "usr/lib/vst3/TESSAVORE.vst3/Contents/$vst3_folder/TESSAVORE.so" \
    usr/lib/lv2/TESSAVORE.lv2/manifest.ttl \
    usr/lib/lv2/TESSAVORE.lv2/libTESSAVORE.so \
    usr/lib/lv2/TESSAVORE.lv2/presets.ttl \
    "usr/share/vst3/presets/quillastro/TESSAVORE/Kick Weight.vstpreset" \
    usr/bin/tessavore-render \
    usr/share/man/man1/tessavore-render.1.gz \
    usr/bin/tessavore \
    usr/share/man/man1/tessavore.1.gz \
    usr/share/applications/tessavore.desktop \
    usr/share/icons/hicolor/scalable/apps/tessavore.svg \
    usr/share/doc/tessavore/README.md.gz \
    usr/share/doc/tessavore/copyright; do
    [ -e "$root/$path" ] || fail "the package lacks /$path"
done
presets=$(find "$root/usr/share/vst3/presets/quillastro/TESSAVORE" -type f | wc -l)
[ "$presets" -eq 7 ] || fail "the package holds $presets files among the presets, not the 7 presets"
zcat "$root/usr/share/man/man1/tessavore-render.1.gz" | grep -q '^\.TH TESSAVORE-RENDER 1' || fail "the man page is not a man page"
zcat "$root/usr/share/man/man1/tessavore.1.gz" | grep -q '^\.TH TESSAVORE 1' || fail "the application's man page is not a man page"
"$root/usr/bin/tessavore" --help | grep -q '^Usage: tessavore' || fail "the packaged application does not run"
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$root/usr/share/applications/tessavore.desktop" || fail "the desktop entry is not valid"
fi

echo "== the packaged VST3 in tessavore-host"
"$host_program" "$root/usr/lib/vst3/TESSAVORE.vst3" > "$work/host.log" 2>&1 || fail "tessavore-host cannot load the packaged VST3; log: $work/host.log"
grep -q "loaded $root/usr/lib/vst3/TESSAVORE.vst3" "$work/host.log" && grep -q "quillastro" "$work/host.log" \
    || fail "tessavore-host did not describe the packaged VST3; log: $work/host.log"

if command -v lv2ls > /dev/null; then
    echo "== the packaged LV2 through lilv"
    [ "$(LV2_PATH="$root/usr/lib/lv2" lv2ls)" = "$(printf 'urn:quillastro:tessavore\nurn:quillastro:tessavore-mono')" ] \
        || fail "lv2ls does not list both packaged LV2 plug-ins"
    for plugin in urn:quillastro:tessavore urn:quillastro:tessavore-mono; do
        info="$(LV2_PATH="$root/usr/lib/lv2" lv2info "$plugin")" || fail "lv2info cannot read the packaged $plugin"
        grep -q $'^\t  *Bass Growl$' <<< "$info" || fail "lv2info does not list the factory presets of the packaged $plugin"
    done
fi

echo "== the packaged renderer with a packaged preset"
"$demo_signal" "$work/demo.wav" > /dev/null || fail "cannot make the demo signal"
"$root/usr/bin/tessavore-render" "$work/demo.wav" "$work/rendered.wav" \
    --preset "$root/usr/share/vst3/presets/quillastro/TESSAVORE/Bass Growl.vstpreset" > "$work/render.log" 2>&1 \
    || fail "the packaged renderer failed; log: $work/render.log"
grep -q "Frequency 700 Hz" "$work/render.log" || fail "the render did not use the preset; log: $work/render.log"
[ -s "$work/rendered.wav" ] && ! cmp -s "$work/demo.wav" "$work/rendered.wav" || fail "the render wrote nothing new"

echo "== lintian"
lintian --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1
sed 's/^/   /' "$work/lintian.log"
if grep -q '^E: ' "$work/lintian.log"; then
    fail "lintian reports errors"
fi

echo "PASS: the Debian package installs and works from its own files"
