#!/usr/bin/env bash
# Installs the system packages the build, the tests and the benchmark need,
# when any of them is missing. Safe to run again: it installs nothing when
# everything is in place.
set -euo pipefail

packages=(cmake g++ make ninja-build pkg-config binutils googletest libgtest-dev libgmock-dev
          liblmdb-dev libsodium-dev libsqlite3-dev libxxhash-dev libcli11-dev nlohmann-json3-dev
          go-md2man python3 python3-pytest python3-pip wamerican doxygen dpkg-dev clang
          libclang-rt-14-dev clang-format clang-tidy postgresql libpq-dev)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -q
  $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
