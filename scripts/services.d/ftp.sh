#!/usr/bin/env bash
# A private FTP server for the tests of the device files: pyftpdlib on loopback, a free port,
# a random user and password, its root folder under DIR.
#   ftp.sh start DIR   prints "export RAVELMON_TEST_FTP_...=..." lines on stdout
#   ftp.sh stop DIR
# Everything but those lines goes to stderr, since stdout is sourced by the caller.
set -euo pipefail

action="${1:-}"
dir="${2:-}"
if [ -z "$action" ] || [ -z "$dir" ]; then
  echo "uso: $0 start|stop DIR" >&2
  exit 2
fi
base="$dir/ftp"
root="$base/root"
pidfile="$base/ftpd.pid"

# shellcheck source=../services_common.bash
. "$(dirname "${BASH_SOURCE[0]}")/../services_common.bash"

log() { echo "ftp: $*" >&2; }

stop_server() { stop_by_pidfile "$pidfile"; }

# A failed start is told to the tests (they fail with the reason instead of skipping).
fail() {
  log "$*"
  printf 'export RAVELMON_TEST_FTP_FAILED=%q\n' "$*"
  stop_server
  exit 0
}

# Debian's python3 has the package; a python of another installation may come first in PATH.
find_python() {
  local p
  for p in /usr/bin/python3 python3; do
    if command -v "$p" >/dev/null 2>&1 && "$p" -c 'import pyftpdlib' 2>/dev/null; then
      command -v "$p"
      return 0
    fi
  done
  return 1
}

case "$action" in
  start)
    python="$(find_python)" || fail "no está instalado python3-pyftpdlib"
    stop_server
    rm -rf "$root"
    mkdir -p "$root"
    port="$(pick_port)" || fail "no hay un puerto libre en 127.0.0.1"
    user="rv$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')"
    password="$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')"

    # The password reaches the server through its environment, not its command line.
    log "arrancando en 127.0.0.1:$port"
    RV_FTP_USER="$user" RV_FTP_PASSWORD="$password" RV_FTP_ROOT="$root" RV_FTP_PORT="$port" \
      "$python" - >"$base/ftpd.log" 2>&1 <<'PY' &
import os
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

auth = DummyAuthorizer()
auth.add_user(os.environ["RV_FTP_USER"], os.environ["RV_FTP_PASSWORD"], os.environ["RV_FTP_ROOT"], perm="elradfmwMT")
handler = FTPHandler
handler.authorizer = auth
handler.passive_ports = None
server = FTPServer(("127.0.0.1", int(os.environ["RV_FTP_PORT"])), handler)
server.max_cons = 256
server.serve_forever()
PY
    server_pid=$!

    up=0
    for _ in $(seq 1 100); do
      if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
      if port_in_use "$port"; then up=1; break; fi
      sleep 0.1
    done
    if [ "$up" -ne 1 ]; then
      tail -n 20 "$base/ftpd.log" >&2 || true
      kill "$server_pid" 2>/dev/null || true
      fail "el servidor FTP no responde (véase $base/ftpd.log)"
    fi
    echo "$server_pid" >"$pidfile"
    log "listo (pid $server_pid)"
    echo "export RAVELMON_TEST_FTP_HOST=127.0.0.1"
    echo "export RAVELMON_TEST_FTP_PORT=$port"
    echo "export RAVELMON_TEST_FTP_USER=$user"
    echo "export RAVELMON_TEST_FTP_PASSWORD=$password"
    printf 'export RAVELMON_TEST_FTP_ROOT=%q\n' "$root"
    ;;
  stop)
    stop_server
    rm -rf "$root"
    ;;
  *)
    echo "uso: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
