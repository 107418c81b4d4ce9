#!/usr/bin/env bash
# A private MariaDB server for the tests that talk to a telemetry database: its own data
# folder under DIR, loopback only, a free port, a random root password.
#   mariadb.sh start DIR     prints "export RAVELMON_TEST_MYSQL_...=..." lines on stdout
#   mariadb.sh restart DIR   the same server again on its data, port and password (after a
#                            test killed or stopped it); prints the same lines
#   mariadb.sh stop DIR
# Everything but those lines goes to stderr, since stdout is sourced by the caller.
set -euo pipefail

action="${1:-}"
dir="${2:-}"
if [ -z "$action" ] || [ -z "$dir" ]; then
  echo "uso: $0 start|restart|stop DIR" >&2
  exit 2
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
base="$dir/mariadb"
data="$base/data"
pidfile="$base/mariadbd.pid"

# shellcheck source=../services_common.bash
. "$(dirname "${BASH_SOURCE[0]}")/../services_common.bash"

log() { echo "mariadb: $*" >&2; }

# A failed start is told to the tests (they fail with the reason instead of skipping) and
# does not stop the other services from starting.
fail() {
  log "$*"
  printf 'export RAVELMON_TEST_MYSQL_FAILED=%q\n' "$*"
  stop_server
  exit 0
}

find_tool() {
  local t
  for t in "$@"; do
    if command -v "$t" >/dev/null 2>&1; then command -v "$t"; return 0; fi
    for d in /usr/sbin /usr/local/sbin /usr/bin; do
      if [ -x "$d/$t" ]; then echo "$d/$t"; return 0; fi
    done
  done
  return 1
}

# The socket path must stay short (the system limit is about 100 characters).
socket_path() {
  local s="$base/mysqld.sock"
  if [ ${#s} -gt 100 ]; then
    [ -f "$base/socketdir" ] || mktemp -d /tmp/ravelmon-mariadb.XXXXXX >"$base/socketdir"
    s="$(cat "$base/socketdir")/mysqld.sock"
  fi
  echo "$s"
}

stop_server() {
  [ -f "$pidfile" ] || return 0
  local pid
  pid="$(cat "$pidfile" 2>/dev/null || true)"
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.2
    done
    if kill -0 "$pid" 2>/dev/null; then
      log "el servidor no se detiene; se fuerza"
      kill -9 "$pid" 2>/dev/null || true
    fi
  fi
  rm -f "$pidfile"
  if [ -f "$base/socketdir" ]; then
    rm -rf "$(cat "$base/socketdir")"
    rm -f "$base/socketdir"
  fi
}

# The options the data folder is made and served with.
set_common() {
  local user_opt=()
  [ "$(id -u)" -eq 0 ] && user_opt=(--user=root)
  # Table names compare without case: the telemetry statements spell the same table
  # several ways (GPRS_HISTOLECTURAS, gprs_histolecturas).
  common=(--no-defaults "${user_opt[@]}" --datadir="$data" --lower-case-table-names=1)
}

# Runs mariadbd on $data at $port and waits until it answers.
launch() {
  set_common
  log "arrancando en 127.0.0.1:$port"
  "$mariadbd" "${common[@]}" --socket="$sock" --port="$port" --bind-address=127.0.0.1 \
    --pid-file="$pidfile" --tmpdir="$base/tmp" --log-error="$base/error.log" \
    --skip-name-resolve --skip-log-bin --innodb-buffer-pool-size=64M \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --max-connections=400 --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 </dev/null >/dev/null 2>&1 &
  server_pid=$!

  up=0
  for _ in $(seq 1 150); do
    if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
    if "$admin" --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; then up=1; break; fi
    sleep 0.2
  done
  if [ "$up" -ne 1 ]; then
    tail -n 30 "$base/error.log" >&2 || true
    kill "$server_pid" 2>/dev/null || true
    fail "el servidor MariaDB no responde (véase $base/error.log)"
  fi
  echo "$server_pid" >"$pidfile"
}

print_exports() {
  echo "export RAVELMON_TEST_MYSQL_HOST=127.0.0.1"
  echo "export RAVELMON_TEST_MYSQL_PORT=$port"
  echo "export RAVELMON_TEST_MYSQL_USER=root"
  echo "export RAVELMON_TEST_MYSQL_PASSWORD=$password"
  echo "export RAVELMON_TEST_MYSQL_DATABASE=ravelmon_telemetria"
  echo "export RAVELMON_TEST_MYSQL_SOCKET=$sock"
}

case "$action" in
  start)
    mariadbd="$(find_tool mariadbd mysqld)" || fail "no está instalado mariadb-server (mariadbd)"
    installdb="$(find_tool mariadb-install-db mysql_install_db)" || fail "falta mariadb-install-db"
    client="$(find_tool mariadb mysql)" || fail "falta el cliente mariadb"
    admin="$(find_tool mariadb-admin mysqladmin)" || fail "falta mariadb-admin"

    # A server left over by an interrupted run goes first; each run starts from scratch.
    stop_server
    rm -rf "$data"
    mkdir -p "$data" "$base/tmp"
    sock="$(socket_path)"
    port="$(pick_port)" || fail "no hay un puerto libre en 127.0.0.1"
    password="$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')"

    set_common

    log "creando la base de datos en $data"
    # Its own temporary folder: the bootstrap's work tables must not meet another server's in /tmp.
    installed=0
    for _ in 1 2; do
      rm -rf "$data" && mkdir -p "$data"
      if "$installdb" "${common[@]}" --tmpdir="$base/tmp" --auth-root-authentication-method=normal \
        --skip-test-db >"$base/install.log" 2>&1; then
        installed=1
        break
      fi
      cat "$base/install.log" >&2
    done
    [ "$installed" -eq 1 ] || fail "mariadb-install-db falló (véase $base/install.log)"

    launch

    # Tests connect over TCP as root with a password, and make a database of their own.
    "$client" --no-defaults --socket="$sock" -uroot >&2 <<SQL || fail "no se pudo preparar el usuario root"
ALTER USER 'root'@'localhost' IDENTIFIED BY '$password';
CREATE USER IF NOT EXISTS 'root'@'127.0.0.1';
ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL

    # The schema must load as it is shipped.
    "$client" --no-defaults --socket="$sock" -uroot -p"$password" \
      -e "CREATE DATABASE ravelmon_telemetria CHARACTER SET utf8mb4" >&2 || fail "no se pudo crear la base de datos"
    "$client" --no-defaults --socket="$sock" -uroot -p"$password" ravelmon_telemetria \
      <"$here/sql/telemetry_server.sql" >&2 || fail "el esquema sql/telemetry_server.sql no carga"
    # The web users' database lives beside it on the same server.
    "$client" --no-defaults --socket="$sock" -uroot -p"$password" \
      -e "CREATE DATABASE ravelmon_usuarios_web CHARACTER SET utf8mb4" >&2 || fail "no se pudo crear la base de datos de usuarios web"
    "$client" --no-defaults --socket="$sock" -uroot -p"$password" ravelmon_usuarios_web \
      <"$here/sql/web_users_server.sql" >&2 || fail "el esquema sql/web_users_server.sql no carga"

    log "listo (pid $server_pid)"
    # Kept for a restart, which must bring the same server back where the tests look for it.
    (umask 077 && printf '%s\n' "$port" >"$base/port" && printf '%s\n' "$password" >"$base/password")
    print_exports
    ;;
  restart)
    mariadbd="$(find_tool mariadbd mysqld)" || fail "no está instalado mariadb-server (mariadbd)"
    admin="$(find_tool mariadb-admin mysqladmin)" || fail "falta mariadb-admin"
    if [ ! -d "$data/mysql" ] || [ ! -f "$base/port" ] || [ ! -f "$base/password" ]; then
      fail "no hay un servidor que volver a arrancar en $base (falta «start»)"
    fi
    # Stopped or killed: whatever is left of it goes first; its data stays.
    stop_server
    mkdir -p "$base/tmp"
    sock="$(socket_path)"
    port="$(cat "$base/port")"
    password="$(cat "$base/password")"
    launch
    print_exports
    ;;
  stop)
    stop_server
    rm -rf "$data" "$base/tmp" "$base/port" "$base/password"
    ;;
  *)
    echo "uso: $0 start|restart|stop DIR" >&2
    exit 2
    ;;
esac
