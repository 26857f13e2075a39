#!/bin/sh
# Packs the current build as a Debian package into a temporary folder, checks
# what it holds, unpacks it (installing nothing) and runs the unpacked
# cartolle-cli.
# Usage: test-deb.sh CPACK BUILD_DIR VERSION
set -eu
cpack="$1"
build="$2"
version="$3"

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

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

(cd "$build" && "$cpack" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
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
for path in ./usr/bin/cartolle ./usr/bin/cartolle-cli \
    ./usr/share/applications/cartolle.desktop \
    ./usr/share/icons/hicolor/32x32/apps/cartolle.png \
    ./usr/share/man/man1/cartolle-cli.1; do
    # dpkg-deb -c lists "mode owner/group size date time path".
    awk -v path="$path" '$6 == path { found = 1 } END { exit !found }' "$work/contents" ||
        fail "the package lacks $path; it holds:
$(cat "$work/contents")"
done
# Installed files belong to root, whoever packed them.
awk '$2 != "root/root" { bad = 1; print } END { exit bad }' "$work/contents" >&2 ||
    fail "files not owned by root/root"

dpkg-deb -x "$deb" "$work/root"
for program in cartolle cartolle-cli; do
    [ -x "$work/root/usr/bin/$program" ] || fail "usr/bin/$program is not executable"
done
output="$("$work/root/usr/bin/cartolle-cli" --version)" || fail "cartolle-cli --version exited $?"
[ "$output" = "cartolle-cli $version" ] || fail "cartolle-cli --version printed '$output'"
echo "PASS: $(basename "$deb") holds both programs, the desktop entry, the icon and the man page; $output"
