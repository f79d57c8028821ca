#!/usr/bin/env bash
# Installs the Khronos glTF validator (npm package gltf-validator, one pinned version) into DIR, with the
# machine's node and npm; Debian's nodejs and npm only where they are missing.
set -eu
version=2.0.0-dev.3.10
dir=${1:?usage: install_gltf_validator.sh DIR}
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "node and npm are missing (install them as root: apt-get install nodejs npm)" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends nodejs npm
fi
installed="$dir/node_modules/gltf-validator/package.json"
if [ -f "$installed" ] && grep -q "\"version\": \"$version\"" "$installed"; then
    exit 0
fi
mkdir -p "$dir"
npm install --prefix "$dir" --no-audit --no-fund --no-save --loglevel=error "gltf-validator@$version"
