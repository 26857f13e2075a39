#!/bin/sh
# Makes the documentation site that docsify renders in the browser: copies
# tests/data/render/docs to DEST and installs docsify there from the npm
# registry, exactly as its lockfile says (no install scripts run). It runs
# before the renderer tests, outside their network namespace, which has no
# way out. When npm or the registry cannot be reached it says why in
# DEST/npm-problem and exits 77 (skipped), so the tests skip the site with
# that reason (and fail under CI).
set -u
source_dir=$(dirname "$0")/../data/render/docs
dest=$1

rm -rf "$dest"
mkdir -p "$dest"
cp "$source_dir"/*.md "$source_dir"/index.html "$source_dir"/package.json "$source_dir"/package-lock.json "$dest"/

problem() {
    echo "$1" > "$dest/npm-problem"
    echo "$1" >&2
    exit 77
}

command -v npm >/dev/null 2>&1 || problem "npm is not installed (scripts/install-deps.sh installs it)"
cd "$dest" || exit 1
if ! timeout 300 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error > npm.log 2>&1; then
    why=$(grep -v -E "proxy|complete log|^npm error *$" npm.log | head -n 2 | tr '\n' ' ')
    problem "npm could not install docsify from the registry: $why"
fi
[ -f node_modules/docsify/lib/docsify.min.js ] || problem "npm ci left no node_modules/docsify/lib/docsify.min.js"
echo "docsify $(node -p 'require("./node_modules/docsify/package.json").version' 2>/dev/null) installed in $dest"
