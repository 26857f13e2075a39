#!/bin/sh
# Remakes docs/window.png: the window rendered under the offscreen platform.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -DBUILD_TESTING=OFF
cmake --build build -j"$(nproc)" --target screenshot
QT_QPA_PLATFORM=offscreen ./build/screenshot docs/window.png
