#!/usr/bin/env bash
# The long exploration: builds velmora-explore (Release, build-rel/) and
# walks <steps> steps of operator touches and controller events against the
# simulator, in walks of 1000 steps from consecutive seeds starting at
# [seed] (1 by default), at the lowest priority. Prints the steps per second
# and, for every invariant that failed, the number of walks and the first
# failing walk shrunk to a short one (paste it into the foundCases table of
# tests/explore/tst_explore.cpp).
#
#   scripts/explore.sh <steps> [seed] [velmora-explore options]
#
# Options after the seed go to velmora-explore: --walk N (steps per walk),
# --ignore name,name (pass over known failures: "status-agrees" or
# "status-agrees/lost-link"), --shrink N (replays spent shrinking).
# velmora-explore --replay "Run; Advance 300; Hold" prints one walk step by
# step with the wire. Exit status 1 when an invariant failed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
usage() {
  echo "usage: $0 <steps> [seed] [--walk N] [--ignore name,name] [--shrink N]" >&2
  exit 2
}
(($# >= 1)) || usage
[[ $1 =~ ^[0-9]+$ ]] || usage
steps=$1
shift
seed=1
if (($# >= 1)) && [[ $1 =~ ^[0-9]+$ ]]; then
  seed=$1
  shift
fi

source "$here/scripts/packages.sh"
install_missing "${build_packages[@]}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$here/build-rel" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_BENCH=OFF "${launcher[@]}" >/dev/null
nice cmake --build "$here/build-rel" --target velmora-explore velmora_assets -j"$(nproc)"
cd "$here/build-rel/bin"
QT_QPA_PLATFORM=offscreen nice -n 19 ./velmora-explore "$steps" "$seed" "$@"
