#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and `make run` need. As root it installs
# what is missing with apt-get; otherwise it prints the one command that would, and fails only
# when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 curl
  libfreetype-dev libfontconfig-dev libpng-dev fonts-liberation2 fonts-dejavu-core
  libffi-dev libsdl2-dev
  xvfb xauth libxtst-dev  # the SDL2 display test runs a real X server and clicks through it
  python3
  # media control interface: sound files, video, MIDI synthesis (pulls in a GM sound font)
  libsndfile1-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libfluidsynth-dev
  # The PostgreSQL engine of the data-access layer, and the throw-away server its tests start.
  libpq-dev postgresql
  # The load balancer in front of several kwhttpd in the end-to-end test.
  nginx-light
  # Remote activation: Cap'n Proto RPC with its TLS layer over OpenSSL; the end-to-end test
  # joins two network namespaces of its own.
  libcapnp-dev capnproto libssl-dev iproute2
)
# The browser test of the web site needs a real browser; it is installed for the test run only.
if [ "${KW_DEPS_BROWSER:-1}" = 1 ]; then packages+=(chromium chromium-driver); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "deps: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=900 update -qq >/dev/null
  apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "deps: missing packages; run:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
