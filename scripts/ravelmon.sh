#!/usr/bin/env bash
# Set-up, build, run and test in one place.
#   scripts/ravelmon.sh run    install what is missing, build, start the program
#   scripts/ravelmon.sh test   install what is missing, build, run every test
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RAVELMON_BUILD_DIR:-$here/build}"
# The tests build apart, unoptimised and without debug information: it compiles about
# twice as fast, which keeps CI short on small machines.
test_build="${RAVELMON_TEST_BUILD_DIR:-$here/build-test}"
cmd="${1:-run}"
shift || true

# Debian packages the program needs to build and run (the reports' face, Liberation Sans, is
# built into the program from fonts-liberation2).
run_packages=(cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-charts-dev libqt6sql6-sqlite libqt6sql6-mysql libqt6svg6 qt6-l10n-tools
  qt6-translations-l10n
  libsodium-dev libxlsxwriter-dev libzip-dev libcurl4-openssl-dev libsqlite3-dev fonts-dejavu-core fonts-liberation2)
# And what the tests use besides: GoogleTest, a MariaDB server, FTP and SMTP servers, PDF text and zip tools, an X server,
# the sqlite3 tool (the database file stays one it can check and change).
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev mariadb-server mariadb-client python3-pyftpdlib python3-openssl python3-aiosmtpd python3-openpyxl openssl poppler-utils unzip xvfb xauth sqlite3)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Instalando paquetes: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}

configure_and_build() {
  local jobs
  jobs="$(nproc 2>/dev/null || echo 2)"
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
  local dir="$1"
  shift
  cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "$cmd" in
  run)
    install_missing "${run_packages[@]}"
    configure_and_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVELMON_TESTS=OFF -DRAVELMON_BENCH=OFF
    # Without a display, start a private X server so the window can be shown.
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      install_missing xvfb xauth
      exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/src/app/ravelmon" "$@"
    fi
    exec "$build/src/app/ravelmon" "$@"
    ;;
  test)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    build="$test_build"
    # Any compiler warning fails this build (see RAVELMON_WERROR in CMakeLists.txt).
    configure_and_build "$build" -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g0" "-DCMAKE_C_FLAGS_DEBUG=-O0 -g0" \
      -DRAVELMON_WERROR=ON
    # Servers the tests talk to live only for this run, on loopback.
    services="$here/scripts/test_services.sh"
    trap '"$services" stop "$build" || true' EXIT
    # shellcheck disable=SC1090
    source <("$services" start "$build")
    cd "$build"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" --timeout 600 "$@"
    ;;
  *)
    echo "uso: $0 run|test" >&2
    exit 2
    ;;
esac
