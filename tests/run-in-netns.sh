#!/bin/sh
# Runs a test inside a private network namespace, where 127.0.0.1 is its own
# and a test server may bind port 80. When no namespace can be made, the test
# runs as it is and is told why, so that it can skip or (under CI) fail.
if unshare -rn true 2>/dev/null; then
    exec unshare -rn sh -c 'ip link set lo up && CARTOLLE_IN_NETNS=1 exec "$0" "$@"' "$@"
fi
CARTOLLE_NETNS_PROBLEM="this machine does not allow a private network namespace (unshare -rn failed)" exec "$@"
