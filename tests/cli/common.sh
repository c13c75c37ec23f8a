# Sourced by the command-line tests. A failed check is printed and remembered with `fail`; the test
# ends with `exit $status`. `$work` is a scratch folder removed on exit.
set -u
status=0
export TZ=UTC LC_ALL=C.UTF-8
# The servers these tests talk to are on this machine: there is a network, whatever the system's
# monitor says of a machine without a default route (offline, no request would leave at all).
export KITEWING_NETWORK=wifi
fail() { echo "$*"; status=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The demo server on a free port, and a copy of the demo bundle pointed at it in $work/demo:
# start_demo_server SOURCE_TREE. Sets $port; the server stops when the test exits. The requests it
# answered are logged in $work/server.log.
start_demo_server() {
  "$1/scripts/demo-server" --port 0 --port-file "$work/port" --log 2>"$work/server.log" &
  server=$!
  trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
  port=$(cat "$work/port")
  cp -r "$1/examples/demo" "$work/demo"
  sed -i "s#127.0.0.1:8765#127.0.0.1:$port#g" "$work/demo/global.plist" "$work/demo/services.plist"
}

# Desktop tests: exit 77 (skipped) without a display; scripts/test runs them inside xvfb-run.
require_display() {
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "no display: skipped (scripts/test runs it inside xvfb-run)"
    exit 77
  fi
}
