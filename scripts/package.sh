#!/usr/bin/env bash
# Builds the program for release and makes its Debian package with CPack:
# build-package/tavrel-events_<version>_<architecture>.deb. Run scripts/install-deps.sh first.
#
#   scripts/package.sh [--document-base-url URL]
#
# --document-base-url  the base address of the remote documents compiled into the program (default: the project's,
#                      TAVREL_DOCUMENT_BASE_URL in CMakeLists.txt)
# The build tree is build-package/build; only the program is built (no tests), with Debian's hardening flags.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: $0 [--document-base-url URL]" >&2; exit 2; }
base_url=()
while [ $# -gt 0 ]; do
    case $1 in
        --document-base-url) [ $# -ge 2 ] || usage; base_url=(-DTAVREL_DOCUMENT_BASE_URL="$2"); shift 2 ;;
        *) usage ;;
    esac
done
# Without the option, the project's default address: a tree configured before with another one forgets it.
[ ${#base_url[@]} -gt 0 ] || base_url=(-UTAVREL_DOCUMENT_BASE_URL)

# Files and folders in the package get the usual modes whatever the caller's mask.
umask 022
# Debian's compiler and linker flags for packages, with every hardening feature; no debugging information, as the
# package's program is stripped.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)

out=build-package
tree=$out/build
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVREL_BUILD_TESTS=OFF -DTAVREL_DEBIAN_PACKAGE=ON \
    "${base_url[@]}" -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$tree" --target tavrel-events --parallel "$(nproc)"

rm -f "$out"/tavrel-events_*.deb
(cd "$tree" && cpack -G DEB -B "$(cd .. && pwd)")
rm -rf "$out/_CPack_Packages"
package=$(ls "$out"/tavrel-events_*.deb)
echo "package: $package"
