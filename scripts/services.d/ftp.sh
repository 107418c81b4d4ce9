#!/usr/bin/env bash
# A private FTP server for the tests of the device files: pyftpdlib on loopback, a free port,
# a random user and password, its root folder under DIR. It offers TLS (AUTH TLS, with a
# self-signed certificate made at start: RAVELMON_TEST_FTP_CAFILE) and takes nothing in clear,
# neither the log-in nor the files. A second server on another port
# (RAVELMON_TEST_FTP_PLAIN_PORT), same user and root, has no TLS at all; it logs every command
# it hears to RAVELMON_TEST_FTP_PLAIN_LOG (the password masked). On both, the user
# RAVELMON_TEST_FTP_NORENAME_USER (same password and root) may do all but rename.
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

stop_server() { stop_by_pidfile "$pidfile"; stop_by_pidfile "$base/plain.pid"; }

# A failed start is told to the tests (they fail with the reason instead of skipping).
fail() {
  log "$*"
  printf 'export RAVELMON_TEST_FTP_FAILED=%q\n' "$*"
  stop_server
  exit 0
}

# Debian's python3 has the packages; a python of another installation may come first in PATH.
find_python() {
  local p
  for p in /usr/bin/python3 python3; do
    if command -v "$p" >/dev/null 2>&1 && "$p" -c 'import pyftpdlib, OpenSSL' 2>/dev/null; then
      command -v "$p"
      return 0
    fi
  done
  return 1
}

case "$action" in
  start)
    python="$(find_python)" || fail "no están instalados python3-pyftpdlib y python3-openssl"
    stop_server
    rm -rf "$root"
    mkdir -p "$root"
    port="$(pick_port)" || fail "no hay un puerto libre en 127.0.0.1"
    user="rv$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')"
    password="$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')"

    plain_port="$(pick_port)" || fail "no hay un puerto libre en 127.0.0.1"
    [ "$plain_port" != "$port" ] || plain_port="$(pick_port)" || fail "no hay un puerto libre en 127.0.0.1"
    command -v openssl >/dev/null || fail "no está instalado openssl"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
      -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
      -keyout "$base/key.pem" -out "$base/cert.pem" >"$base/openssl.log" 2>&1 \
      || fail "no se pudo hacer el certificado de prueba (véase $base/openssl.log)"
    cat >"$base/server.py" <<'PY'
import logging, os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

port, cert = int(sys.argv[1]), sys.argv[2] if len(sys.argv) > 2 else ""
auth = DummyAuthorizer()
auth.add_user(os.environ["RV_FTP_USER"], os.environ["RV_FTP_PASSWORD"], os.environ["RV_FTP_ROOT"], perm="elradfmwMT")
# The same root for an account that may not rename ("f"), as some servers' accounts.
auth.add_user(os.environ["RV_FTP_USER"] + "nr", os.environ["RV_FTP_PASSWORD"], os.environ["RV_FTP_ROOT"], perm="elradmwMT")
if cert:
    class DataChannel(TLS_DTPHandler):
        # Clients like curl start a data connection's TLS as soon as it connects, before the
        # command that uses it; pyftpdlib would take those early bytes for a hang-up.
        def readable(self):
            return self._ssl_accepting or super().readable()

    handler = TLS_FTPHandler
    handler.dtp_handler = DataChannel
    handler.certfile = cert + "/cert.pem"
    handler.keyfile = cert + "/key.pem"
    # Nothing in clear: a client that does not ask for TLS gets no further than the greeting.
    handler.tls_control_required = True
    handler.tls_data_required = True
else:
    handler = FTPHandler
    # Every command heard (pyftpdlib masks the password): the tests see what reached it.
    logging.basicConfig(level=logging.DEBUG, format="%(message)s")
handler.authorizer = auth
handler.passive_ports = None
server = FTPServer(("127.0.0.1", port), handler)
server.max_cons = 256
server.serve_forever()
PY

    # The password reaches the servers through their environment, not their command line.
    log "arrancando en 127.0.0.1:$port (TLS) y 127.0.0.1:$plain_port (sin cifrar)"
    export RV_FTP_USER="$user" RV_FTP_PASSWORD="$password" RV_FTP_ROOT="$root"
    "$python" "$base/server.py" "$port" "$base" </dev/null >"$base/ftpd.log" 2>&1 &
    server_pid=$!
    "$python" "$base/server.py" "$plain_port" </dev/null >"$base/plain.log" 2>&1 &
    plain_pid=$!
    echo "$plain_pid" >"$base/plain.pid"
    unset RV_FTP_USER RV_FTP_PASSWORD RV_FTP_ROOT

    up=0
    for _ in $(seq 1 100); do
      kill -0 "$server_pid" 2>/dev/null || break
      kill -0 "$plain_pid" 2>/dev/null || break
      if port_in_use "$port" && port_in_use "$plain_port"; then up=1; break; fi
      sleep 0.1
    done
    if [ "$up" -ne 1 ]; then
      tail -n 20 "$base/ftpd.log" "$base/plain.log" >&2 || true
      kill "$server_pid" "$plain_pid" 2>/dev/null || true
      fail "el servidor FTP no responde (véase $base/ftpd.log)"
    fi
    echo "$server_pid" >"$pidfile"
    log "listo (pid $server_pid)"
    echo "export RAVELMON_TEST_FTP_HOST=127.0.0.1"
    echo "export RAVELMON_TEST_FTP_PORT=$port"
    echo "export RAVELMON_TEST_FTP_USER=$user"
    echo "export RAVELMON_TEST_FTP_NORENAME_USER=${user}nr"
    echo "export RAVELMON_TEST_FTP_PASSWORD=$password"
    printf 'export RAVELMON_TEST_FTP_ROOT=%q\n' "$root"
    printf 'export RAVELMON_TEST_FTP_CAFILE=%q\n' "$base/cert.pem"
    echo "export RAVELMON_TEST_FTP_PLAIN_PORT=$plain_port"
    printf 'export RAVELMON_TEST_FTP_PLAIN_LOG=%q\n' "$base/plain.log"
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
