#!/usr/bin/env bash
# Installs, from Debian's packages and only when missing, everything the
# project needs to build, test and run. Uses sudo when not run as root.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config lld
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zlib1g-dev libminizip-dev liblua5.1-0-dev lua5.1
  libbullet-dev
  libopenal-dev libsndfile1-dev
  clang libclang-rt-14-dev
  libsdl2-dev libx11-dev libgtk-3-dev libepoxy-dev
  libfreetype-dev fonts-dejavu-core
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libgl1-mesa-dri libglx-mesa0 xauth
  libwxgtk3.2-dev libcurl4-openssl-dev curl xvfb unzip python3 openssl
  xdotool x11-utils openbox
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
