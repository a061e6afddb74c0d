#!/usr/bin/env bash
# Installs what building and testing Rivanto needs on a Debian 12 machine. Safe to run again:
# it only asks apt and npm for what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

apt_packages=(
  cmake ninja-build g++ ccache pkg-config
  libboost1.74-dev nlohmann-json3-dev libgcrypt20-dev libssl-dev libsqlite3-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev
  wine wine64 xvfb locales
  iproute2 util-linux procps
  wireguard-tools wireguard-go iptables libnetfilter-queue-dev curl
  python3 openssl
  chromium
  nsis
)
# Node.js may come from another repository whose package already carries npm.
command -v npm >/dev/null || apt_packages+=(nodejs npm)

missing=()
for p in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Web assets and browser tests come from the npm registry, pinned by package-lock.json.
if [[ -f package.json ]]; then
  if [[ ! -d node_modules ]] || [[ package-lock.json -nt node_modules ]]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
fi
