# Debian packages the build needs (and the tests: the mosquitto broker and
# its clients, and the package's checks), and the installer of those that
# are missing; sourced by setup.sh and fuzz.sh.
build_packages=(cmake g++ ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
  qt6-serialport-dev qt6-svg-dev qt6-qpa-plugins libqt6sql6-sqlite libgl-dev libvulkan-dev libxkbcommon-dev
  xvfb xauth fonts-wine breeze-icon-theme libmosquitto-dev
  mosquitto mosquitto-clients dpkg-dev lintian systemd)

install_missing() { # package names...
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "velmora: installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
