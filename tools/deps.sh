#!/usr/bin/env bash
# Installs the Debian packages that a purpose needs, only when one is missing.
#   tools/deps.sh build|run|test
set -euo pipefail

build_packages=(
  g++ cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev
  libcurl4-openssl-dev libssl-dev libicu-dev nlohmann-json3-dev
  librsvg2-bin
)
run_packages=(speech-dispatcher xdg-utils gnome-keyring)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus gnome-keyring libsecret-tools
  iproute2 openssl ca-certificates util-linux python3 nodejs
  x11-utils procps
  dpkg-dev rpm file desktop-file-utils appstream lintian
  clang-16 libclang-rt-16-dev
)

wanted=("${build_packages[@]}")
case "${1:-build}" in
  build) ;;
  run) wanted+=("${run_packages[@]}") ;;
  test) wanted+=("${test_packages[@]}") ;;
  *) echo "usage: $0 build|run|test" >&2; exit 64 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
