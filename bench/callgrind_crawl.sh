#!/bin/sh
# Instructions a page for cartolle-cli, wget -r and wget2 -r crawling the
# same static site (Debian's Python documentation) from nginx on 127.0.0.1,
# each under valgrind --tool=callgrind, which counts the same run after run
# whatever else the machine does. Runs in a private network namespace.
#
#   sh bench/callgrind_crawl.sh BUILD_DIR
set -eu
build=$(cd "${1:-build-bench}" && pwd)
site=/usr/share/doc/python3.11/html
[ -d "$site" ] || { echo "python3.11-doc is not installed"; exit 1; }
if [ -z "${CARTOLLE_IN_NETNS:-}" ]; then
    exec unshare -rn env CARTOLLE_IN_NETNS=1 sh -c 'ip link set lo up && sh "$0" "$1"' "$0" "$build"
fi

work=$(mktemp -d)
trap 'kill "$(cat "$work/nginx.pid" 2>/dev/null)" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
cat >"$work/nginx.conf" <<CONF
user root root; daemon on; master_process off; worker_processes 1;
pid $work/nginx.pid; error_log $work/error.log warn;
events { worker_connections 256; }
http {
  access_log $work/access.log; include /etc/nginx/mime.types;
  client_body_temp_path $work/tmp/b; proxy_temp_path $work/tmp/p; fastcgi_temp_path $work/tmp/f;
  uwsgi_temp_path $work/tmp/u; scgi_temp_path $work/tmp/s;
  server { listen 127.0.0.1:80; root $site; index index.html; }
}
CONF
nginx -c "$work/nginx.conf"
sleep 0.3

count() { # NAME COMMAND...: instructions per page served
    name=$1; shift
    : >"$work/access.log"
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" >"$work/run.log" 2>&1 || true
    instructions=$(grep '^summary:' "$work/cg.out" | awk '{print $2}')
    pages=$(grep -c ' 200 ' "$work/access.log" || true)
    echo "$name: $instructions instructions, $pages pages answered 200, $((instructions / (pages > 0 ? pages : 1))) a page"
}
reject=--reject=css,js,png,jpg,gif,rss,ico,woff2,svg,txt,py,zip,bz2
count "cartolle-cli (defaults)" "$build/cartolle-cli" 127.0.0.1 -o "$work/s.xml" --quiet
count "wget -r" wget -r -l inf --delete-after -nv -P "$work/w" $reject http://127.0.0.1/
count "wget2 -r" wget2 -r -l inf --delete-after -nv -P "$work/w2" $reject http://127.0.0.1/
