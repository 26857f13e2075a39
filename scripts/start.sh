#!/bin/sh
# Installs what is missing, builds Cartolle and starts it. Without a display
# the window opens on a virtual X display (xvfb-run), where it runs but
# cannot be seen.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCARTOLLE_BENCHMARKS=OFF
cmake --build build -j"$(nproc)" --target cartolle
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec ./build/cartolle
fi
echo "No display: starting Cartolle on a virtual X display (xvfb-run). Close it with Ctrl+C."
exec xvfb-run -a ./build/cartolle
