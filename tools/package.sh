#!/usr/bin/env bash
# tools/package.sh: builds the program in a Release tree of its own (build-package/), with
# Debian's hardening flags, and makes its Debian package there with CPack. The package's path
# is the last line printed; install it with: sudo apt install ./<that path>
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-dev: dpkg-shlibdeps finds the libraries' packages, dpkg-buildflags the hardening flags.
tools/deps.sh dpkg-dev

dir=build-package
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cppflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)
# No -g: the package's binary is stripped.
cxxflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS | sed "s/^-g //")
ldflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DQUINDO_TESTS=OFF \
  "-DCMAKE_CXX_FLAGS=$cppflags $cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "${launcher[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" >/dev/null
rm -f "$dir"/ftpquindo_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$PWD/$dir"/ftpquindo_*.deb
