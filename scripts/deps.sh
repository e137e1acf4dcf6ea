#!/usr/bin/env bash
# Installs the Debian packages that one of the make goals needs:
#
#   scripts/deps.sh run     building and running the web host and its two sites (`make run`)
#   scripts/deps.sh test    everything the whole tree and its tests need (`make test`, the default)
#   scripts/deps.sh bench   the test packages plus the load-test tools (`make bench`)
#
# As root it installs what is missing with apt-get, showing apt's own lines (one per package);
# otherwise it prints the one command that would, and fails only when something is missing.
set -euo pipefail

goal=${1:-test}

# Building the web host, the data-access layer and the two web extensions.
run_packages=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev sqlite3 libpq-dev
)
# The rest of the tree (fonts and drawing, windows, sound and video, COM) and its tests.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  curl python3 python3-venv
  libfreetype-dev libfontconfig-dev libpng-dev fonts-liberation2 fonts-dejavu-core fonts-symbola
  libffi-dev libsdl2-dev
  xvfb xauth libxtst-dev  # the SDL2 display test runs a real X server and clicks through it
  xdotool  # real key presses through the X test extension (kwshowcase under Xvfb)
  unrtf  # the reference reader of rich text in the rich edit's differential test
  # media control interface: sound files, video, MIDI synthesis (pulls in a GM sound font)
  libsndfile1-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libfluidsynth-dev
  # The throw-away PostgreSQL server of the data-access tests.
  postgresql
  # The load balancer in front of several kwhttpd in the end-to-end test.
  nginx-light
  # The request parser's references in its differential test (h11, and llhttp inside node), its
  # fuzz target (clang with libFuzzer).
  python3-h11 nodejs clang libclang-rt-dev
  # Remote activation: Cap'n Proto RPC with its TLS layer over OpenSSL; the end-to-end test
  # joins two network namespaces of its own, and drops the server side's packets with nftables.
  libcapnp-dev capnproto libssl-dev iproute2
  nftables
  # The tree's habits, checked in CI: one format, and the static checks of .clang-tidy.
  clang-format clang-tidy
)
# The load tests beside nginx (wrk.sh): the load, and the magazine site's FastCGI yardstick.
bench_packages=(wrk nginx-light libfcgi-dev)

case "$goal" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}")
    # The browser test of the web site needs a real browser.
    if [ "${KW_DEPS_BROWSER:-1}" = 1 ]; then packages+=(chromium chromium-driver); fi ;;
  bench) packages=("${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  *) echo "usage: scripts/deps.sh [run|test|bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "deps: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=900 -q update
  apt-get -o DPkg::Lock::Timeout=900 -q install -y --no-install-recommends "${missing[@]}"
else
  echo "deps: missing packages; run:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
