#!/usr/bin/env bash
# Installs the build folder into a temporary root with `cmake --install` and checks the tree:
# usage: check_install.sh BUILD VERSION
set -euo pipefail
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$1" --prefix "$root/usr" --strip >/dev/null
bash "$(dirname "$0")/check_tree.sh" "$root" "$2"
