#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing. As root it installs;
# otherwise it only names what is missing and fails.
set -eu
packages=(cmake make g++ binutils pkg-config libassimp-dev libstb-dev libgtest-dev libgmock-dev assimp-testmodels
    clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (install them as root: apt-get install ${missing[*]})" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
