#!/usr/bin/env bash
# Builds the Debian package of the build folder with cpack: usage: make_deb.sh BUILD OUT
# Leaves exactly one valo_*.deb in OUT.
set -euo pipefail
build=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  exit 1
}
debs=("$out"/valo_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || { echo "make_deb: no single package in $out" >&2; exit 1; }
echo "make_deb: ${debs[0]}"
