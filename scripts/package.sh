#!/usr/bin/env bash
# Builds every download into dist/, with SHA256SUMS:
#   keyvane-<version>-windows-x64.zip    the Windows program, portable
#   keyvane-<version>-setup.exe          its per-user setup (NSIS)
#   keyvane_<version>_amd64.deb          the installed Linux build (list in ~/.config/keyvane)
#   keyvane-<version>-linux-x86_64.tar.gz  the portable Linux build (list beside the program)
# The version is CMake's project(VERSION). Installs the Debian packages it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh package

build() {  # preset [build arguments]
  cmake --preset "$1" >/dev/null
  cmake --build "build/$1" -j2 "${@:2}"
}
cpack_into() {  # preset: its CPack package into build/<preset>/dist
  rm -rf "build/$1/dist"
  cpack --config "build/$1/CPackConfig.cmake" -B "build/$1/dist" >/dev/null
}

rm -rf dist
mkdir dist
build windows-release --target dist
cp build/windows-release/dist/keyvane-*-windows-x64.zip build/windows-release/dist/keyvane-*-setup.exe dist/
build installed
cpack_into installed
cp build/installed/dist/keyvane_*_amd64.deb dist/
build portable
cpack_into portable
cp build/portable/dist/keyvane-*-linux-x86_64.tar.gz dist/

(cd dist && sha256sum -- * >../build/SHA256SUMS && mv ../build/SHA256SUMS .)
echo
ls -l dist
