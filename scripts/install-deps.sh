#!/bin/sh
# Installs what building, running and testing Cartolle need, when missing.
# Debian 12, as root. Safe to run again: it installs nothing that is there.
set -eu

packages="cmake make g++ qt6-base-dev libgl-dev python3
nginx-light libxml2-utils libxml2-dev wget openssl iproute2 util-linux
xvfb xauth clang-14 libclang-rt-14-dev python3.11-doc"
# dpkg-shlibdeps, which `cpack -G DEB` (and so the package test) runs; the
# checkers the package test holds the package, its metainfo, desktop entry
# and SVG icon to.
packages="$packages dpkg-dev lintian appstream desktop-file-utils librsvg2-bin"
# The HTTP client library and the OpenSSL it speaks TLS with; wget2 is the
# peer the crawl benchmark measures against, tinyproxy the real proxy the
# proxy tests crawl through.
packages="$packages libcurl4-openssl-dev libssl-dev wget2 tinyproxy"
# The renderer of pages built in the browser: Qt WebEngine (Chromium) and
# the helper process it renders in. npm brings the client-side renderer of
# the documentation site the renderer tests crawl; a Node.js that carries
# its own npm is kept as it is.
packages="$packages qt6-webengine-dev libqt6webenginecore6-bin"
command -v npm >/dev/null 2>&1 || packages="$packages npm"
# The crawl store of cartolle-cli (--store) is an SQLite database.
packages="$packages libsqlite3-dev"
# XXH3, the digest of pages (header only).
packages="$packages libxxhash-dev"

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $package"
    fi
done

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # nginx is run by the tests as a plain process; keep the package's own
    # service from starting on this machine.
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
        chmod +x /usr/sbin/policy-rc.d
        trap 'rm -f /usr/sbin/policy-rc.d' EXIT
    fi
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
fi
