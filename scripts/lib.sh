# Shared by scripts/run and scripts/test: install what a fresh Debian 12 machine lacks, then
# configure and build. Source it; do not run it.

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libcdio-dev libcdio-paranoia-dev libsdl2-dev libdiscid-dev
  xvfb xauth libxcb1-dev libxcb-xtest0-dev fonts-liberation fonts-dejavu-core
  qt6-svg-dev desktop-file-utils appstream dpkg-dev dbus-daemon dbus-bin libglib2.0-bin
  umockdev libumockdev-dev libumockdev0 openbox
  pulseaudio pulseaudio-utils pipewire pipewire-bin pipewire-pulse wireplumber
  playerctl lintian weston qt6-wayland xdg-utils
  python3-pyatspi at-spi2-core
  sox
)

install_dependencies() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

# configure_and_build BUILD_DIR [cmake options...]
configure_and_build() {
  local dir=$1
  shift
  cmake -S "$repo_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)"
}

# run_suite BUILD_DIR TIMEOUT_SECONDS: runs every test of a build. When some fail, their output
# is shown again at the end, where a log's tail shows it, with a second run of just those tests:
# one that passes there failed only beside the others. Either way the suite has failed.
run_suite() {
  local dir=$1 timeout=$2
  if ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout "$timeout"; then
    return 0
  fi
  echo "== the failed tests again, one at a time, with their output"
  ctest --test-dir "$dir" --rerun-failed --output-on-failure --timeout "$timeout" || true
  return 1
}

# start_virtual_display: starts Xvfb on a free display number (depth 24: lower depths break
# painting), exports DISPLAY and stops the server when the calling script exits.
start_virtual_display() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  local number
  read -r number <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$number"
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
  fi
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
}
