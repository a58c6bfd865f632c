#!/usr/bin/env bash
# Checks the package make_deb.sh built: usage: check_deb.sh OUT VERSION
# Its control fields, then its files unpacked into a temporary root (check_tree.sh).
set -euo pipefail
out=$1
version=$2
fail() { echo "check_deb: $*" >&2; exit 1; }
deb=$(echo "$out"/valo_*.deb)
[[ -f "$deb" ]] || fail "no package in $out"

field() { dpkg-deb --field "$deb" "$1"; }
[[ "$(field Package)" == valo ]] || fail "Package is $(field Package)"
[[ "$(field Version)" == "$version" ]] || fail "Version is $(field Version)"
[[ "$(field Section)" == utils ]] || fail "Section is $(field Section)"
[[ "$(field Maintainer)" =~ ^.+\ \<[^@]+@[^@]+\>$ ]] || fail "Maintainer is $(field Maintainer)"
# Depends comes from the programs' libraries: the C library, GTK and WebKitGTK at least.
depends=$(field Depends)
for library in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4 libnss3; do
  [[ "$depends" =~ (^|, )$library[\ ,] || "$depends" =~ (^|, )$library$ ]] ||
    fail "Depends lacks $library: $depends"
done
# The page and the dialogs are Traditional Chinese: a font that has its characters.
recommends=$(field Recommends)
[[ "$recommends" =~ (^|, )fonts-noto-cjk\ \|\ fonts-arphic-uming ]] ||
  fail "Recommends lacks a Traditional Chinese font: $recommends"
description=$(field Description)
[[ $(wc -l <<<"$description") -gt 2 ]] || fail "no long description: $description"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
bash "$(dirname "$0")/check_tree.sh" "$root" "$version"
