# Sourced by scripts/setup.sh and its test: which JUCE the build takes from Debian's archive.
#
# The project's patches are made against upstream JUCE 8.0.6 and live in patches/juce-8.0.6/. Debian
# packages it as juce-modules-source 8.0.6+ds-N; a point release or a security update raises N and
# drops the older revision from the mirror, so the revision is chosen from what the archive offers
# at the time, never named in advance.

juce_upstream_version=8.0.6

# The source packages, unpacked side by side; a revision counts only when the archive has both.
juce_packages=(juce-modules-source juce-modules-source-data)

# pick_juce_version: reads package records (apt-cache show's output, the Packages index format) on
# standard input and prints the newest 8.0.6+ds-N that every one of juce_packages has. Prints
# nothing when there is none.
pick_juce_version() {
    local wanted
    wanted="$(printf '%s\n' "${juce_packages[@]}")"
    awk -v upstream="$juce_upstream_version" -v wanted="$wanted" '
        BEGIN {
            count = split(wanted, names, "\n")
            for (i = 1; i <= count; ++i) if (names[i] != "") need[names[i]] = 1
            pattern = "^" upstream "\\+ds-[0-9]+$"
            gsub(/\./, "\\.", pattern)
        }
        /^Package:/ { package = $2 }
        /^Version:/ && (package in need) && $2 ~ pattern { seen[package, $2] = 1; versions[$2] = 1 }
        /^$/ { package = "" }
        END {
            for (v in versions) {
                complete = 1
                for (p in need) if (!((p, v) in seen)) complete = 0
                if (complete) print v
            }
        }' | sort -V | tail -n 1
}
