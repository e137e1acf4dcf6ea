#!/usr/bin/env bash
# make run: the main job. The web host and its extensions are not built yet; until they are,
# this tells what `make run` will serve and exits.
set -euo pipefail
build=${1:-build}
echo "make run will start kwhttpd on http://127.0.0.1:8080 serving:"
echo "  http://127.0.0.1:8080/MagazineSite/   (the magazine site)"
echo "  http://127.0.0.1:8080/GreetingSite    (the greeting)"
echo "Not built yet in $build/bin; nothing is started."
