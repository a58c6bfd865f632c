#!/usr/bin/env bash
# Runs lintian on the package make_deb.sh built: usage: lintian_deb.sh OUT
# Fails on any error; warnings and notes are shown for the reader.
set -euo pipefail
deb=$(echo "$1"/valo_*.deb)
[[ -f "$deb" ]] || { echo "lintian_deb: no package in $1" >&2; exit 1; }
lintian --fail-on error --info --display-info "$deb"
