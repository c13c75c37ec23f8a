# Sourced by the command-line tests. A failed check is printed and remembered with `fail`; the test
# ends with `exit $status`. `$work` is a scratch folder removed on exit.
set -u
status=0
export TZ=UTC LC_ALL=C.UTF-8
fail() { echo "$*"; status=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
