#!/usr/bin/env bash
# Velmora set-up: installs what is missing, builds, and then either starts the
# panel on the controller simulator ("run"), runs every test ("test") or
# builds and checks the Debian package ("package").
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-}
source "$here/scripts/packages.sh"

build() { # build dir, extra cmake arguments...
  local dir=$1
  shift
  local launcher=()
  # A compiler cache, where one is installed, makes rebuilds of other checkouts cheap.
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$here" -B "$dir" -G Ninja "${launcher[@]}" "$@"
  cmake --build "$dir" --parallel "$(nproc)"
}

case "$mode" in
run)
  install_missing "${build_packages[@]}"
  build "$here/build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF
  exec "$here/scripts/run-panel.sh" "$here/build/bin"
  ;;
test)
  install_missing "${build_packages[@]}"
  build "$here/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=ON
  cd "$here/build-test"
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
    ctest --output-on-failure --timeout 300 -j 2
  ;;
package)
  install_missing "${build_packages[@]}"
  build "$here/build-package" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr
  (cd "$here/build-package" && cpack -G DEB -B "$here/build-package/package")
  deb=$(ls "$here"/build-package/package/velmora_*.deb)
  status=0
  bash "$here/scripts/check-package.sh" "$here/build-package" "$deb" || status=$?
  ((status == 0 || status == 77)) || exit $status
  echo "velmora: the package is $deb"
  ;;
*)
  echo "usage: $0 run|test|package" >&2
  exit 2
  ;;
esac
