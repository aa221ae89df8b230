#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# A no-op on a machine that has everything.
set -euo pipefail

# clang and its runtime libraries (libFuzzer, the sanitizers) build the AddressSanitizer build
# with the fuzz targets; ninja and lld make the builds faster.
packages=(g++ cmake make ninja-build lld pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libpolyclipping-dev coinor-libcbc-dev coinor-libclp-dev nlohmann-json3-dev libzip-dev libdxflib-dev
          clang libclang-rt-14-dev)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null 2>&1 || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
echo "install-deps: installing ${missing[*]}" >&2
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
