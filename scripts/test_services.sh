#!/usr/bin/env bash
# Starts and stops the servers the tests need, on loopback, under the build folder.
#   test_services.sh start BUILD   prints "export VAR=value" lines for the tests
#   test_services.sh stop BUILD
set -euo pipefail
action="$1"
build="$2"
svc="$build/test-services"
mkdir -p "$svc"

case "$action" in
  start)
    for s in "$(dirname "${BASH_SOURCE[0]}")"/services.d/*.sh; do
      [ -e "$s" ] || continue
      bash "$s" start "$svc"
    done
    ;;
  stop)
    for s in "$(dirname "${BASH_SOURCE[0]}")"/services.d/*.sh; do
      [ -e "$s" ] || continue
      bash "$s" stop "$svc" || true
    done
    ;;
esac
