#!/bin/sh
# Packs the current build as a Debian package into a temporary folder, checks
# what it holds, unpacks it (installing nothing) and runs the unpacked
# cartolle-cli; then holds the package to Debian's checker (lintian), the
# metainfo to AppStream's and the desktop entry to freedesktop.org's, and the
# SVG icon to the 256-pixel one.
# Usage: test-deb.sh CPACK BUILD_DIR VERSION
set -eu
cpack="$1"
build="$2"
version="$3"
here="$(cd "$(dirname "$0")" && pwd)"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Without Debian's tools there is nothing to check: skip (77), except on CI.
for tool in dpkg-deb dpkg-shlibdeps; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        [ "${CI:-}" = true ] && fail "$tool is missing (scripts/install-deps.sh installs dpkg-dev)"
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done
# Without one of the checkers the rest is still checked, and the test then
# skips (77), except on CI.
missing=""
for tool in lintian appstreamcli desktop-file-validate rsvg-convert python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        [ "${CI:-}" = true ] && fail "$tool is missing (scripts/install-deps.sh installs it)"
        missing="$missing $tool"
    fi
done
has() {
    case " $missing " in *" $1 "*) return 1 ;; esac
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Packed under a loose umask, so that the package's modes cannot depend on
# whoever packs it.
(umask 002 && cd "$build" && "$cpack" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB failed"
}
set -- "$work"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb in $work/out, found: $*"
deb="$1"
echo "Packed $(basename "$deb")"

field() {
    dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = cartolle ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', expected $version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Description | grep -q 'XML sitemap' || fail "Description: $(field Description)"
depends="$(field Depends)"
for library in libqt6core6 libqt6network6 libqt6widgets6 libxml2 libc6; do
    echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done

dpkg-deb -c "$deb" >"$work/contents"
icon_sizes="16 32 48 64 128 256"
metainfo=usr/share/metainfo/example.tarnwell.cartolle.metainfo.xml
for path in ./usr/bin/cartolle ./usr/bin/cartolle-cli \
    ./usr/share/applications/cartolle.desktop ./$metainfo \
    $(for size in $icon_sizes; do echo "./usr/share/icons/hicolor/${size}x$size/apps/cartolle.png"; done) \
    ./usr/share/icons/hicolor/scalable/apps/cartolle.svg \
    ./usr/share/man/man1/cartolle.1.gz ./usr/share/man/man1/cartolle-cli.1.gz \
    ./usr/share/doc/cartolle/changelog.gz ./usr/share/doc/cartolle/copyright; do
    # dpkg-deb -c lists "mode owner/group size date time path".
    awk -v path="$path" '$6 == path { found = 1 } END { exit !found }' "$work/contents" ||
        fail "the package lacks $path; it holds:
$(cat "$work/contents")"
done
# The renderer's module, when the build has one, where the programs look
# for it, with the browser engine among the dependencies.
if grep -q 'cartolle-render\.so$' "$work/contents"; then
    multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
    awk -v path="./usr/lib/$multiarch/cartolle/cartolle-render.so" '$6 == path { found = 1 } END { exit !found }' \
        "$work/contents" || fail "the renderer's module is not in usr/lib/$multiarch/cartolle"
    echo "$depends" | grep -q libqt6webenginecore6 || fail "Depends lacks libqt6webenginecore6: $depends"
fi
# Installed files belong to root, whoever packed them.
awk '$2 != "root/root" { bad = 1; print } END { exit bad }' "$work/contents" >&2 ||
    fail "files not owned by root/root"

dpkg-deb -x "$deb" "$work/root"
for program in cartolle cartolle-cli; do
    [ -x "$work/root/usr/bin/$program" ] || fail "usr/bin/$program is not executable"
done
output="$("$work/root/usr/bin/cartolle-cli" --version)" || fail "cartolle-cli --version exited $?"
[ "$output" = "cartolle-cli $version" ] || fail "cartolle-cli --version printed '$output'"

# Each icon is as large as the folder it is in says (a PNG's width and
# height are the big-endian words at bytes 16 and 20).
for size in $icon_sizes; do
    icon="$work/root/usr/share/icons/hicolor/${size}x$size/apps/cartolle.png"
    dimensions="$(od -An -tu1 -j16 -N8 "$icon" |
        awk '{ printf "%dx%d", (($1 * 256 + $2) * 256 + $3) * 256 + $4, (($5 * 256 + $6) * 256 + $7) * 256 + $8 }')"
    [ "$dimensions" = "${size}x$size" ] || fail "the ${size}x$size icon is $dimensions"
done
# The SVG draws what the 256-pixel icon shows.
if has rsvg-convert && has python3; then
    rsvg-convert -w 256 -h 256 -o "$work/svg-256.png" "$work/root/usr/share/icons/hicolor/scalable/apps/cartolle.svg" ||
        fail "rsvg-convert cannot draw cartolle.svg"
    python3 "$here/same_picture.py" "$work/svg-256.png" "$work/root/usr/share/icons/hicolor/256x256/apps/cartolle.png" ||
        fail "cartolle.svg and the 256-pixel cartolle.png differ"
fi

# Debian's checker: no error and no warning (an override needs a comment
# saying why it is right). lintian asks for --allow-root when run as root.
if has lintian; then
    allow_root=""
    [ "$(id -u)" -eq 0 ] && allow_root=--allow-root
    echo "lintian $(basename "$deb"):"
    status=0
    lintian $allow_root --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || status=$?
    if [ -s "$work/lintian.log" ]; then cat "$work/lintian.log"; else echo "(nothing to report)"; fi
    [ "$status" -eq 0 ] || fail "lintian exited $status"
    if grep -q '^[EW]:' "$work/lintian.log"; then
        fail "lintian reports errors or warnings"
    fi
fi
# AppStream's checker fails on errors and warnings; infos pass.
if has appstreamcli; then
    appstreamcli validate --no-net "$work/root/$metainfo" || fail "appstreamcli rejects $metainfo"
fi
# desktop-file-validate exits 0 on a hint; any line it prints is a fault.
if has desktop-file-validate; then
    hints="$(desktop-file-validate "$work/root/usr/share/applications/cartolle.desktop" 2>&1)" ||
        fail "desktop-file-validate rejects cartolle.desktop: $hints"
    [ -z "$hints" ] || fail "desktop-file-validate: $hints"
fi

if [ -n "$missing" ]; then
    echo "SKIP: the package holds what it should, but not checked with:$missing"
    exit 77
fi
echo "PASS: $(basename "$deb") holds both programs, the desktop entry and metainfo, the icons, the man pages, changelog and copyright; lintian, appstreamcli and desktop-file-validate accept them; $output"
