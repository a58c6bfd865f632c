#!/usr/bin/env bash
# Checks an installed tree as a desktop and a user meet it: usage: check_tree.sh ROOT VERSION
# ROOT holds usr/ as the package (or `cmake --install --prefix ROOT/usr`) lays it out.
set -euo pipefail
root=$1
version=$2
fail() { echo "check_tree: $*" >&2; exit 1; }

sizes=(16 22 24 32 48 64 128)
expected=(
  usr/bin/valo
  usr/bin/valo-cli
  usr/lib/systemd/user/valo-reminder.service
  usr/lib/systemd/user/valo-reminder.timer
  usr/share/applications/valo.desktop
  usr/share/bash-completion/completions/valo-cli
  usr/share/doc/valo/changelog.gz
  usr/share/doc/valo/copyright
  usr/share/man/man1/valo-cli.1.gz
  usr/share/man/man1/valo.1.gz
  usr/share/metainfo/io.github.valo.Valo.metainfo.xml
)
for size in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/valo.png"); done

# Exactly these files: no simulator, no demo update, no libraries or headers.
actual=$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
wanted=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
[[ "$actual" == "$wanted" ]] || fail "installed files differ:"$'\n'"$(diff <(echo "$wanted") <(echo "$actual"))"
for program in valo valo-cli; do
  [[ -x "$root/usr/bin/$program" ]] || fail "$program is not executable"
done

# The programs run from the tree (every library they need is there) and answer without a
# display or a gateway.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
run() { env -i PATH=/usr/bin:/bin HOME="$home" VALO_HOME="$home/state" "$root/usr/bin/$@"; }
[[ "$(run valo-cli --version)" == "$version" ]] || fail "valo-cli --version is not $version"
[[ "$(run valo --version)" == "$version" ]] || fail "valo --version is not $version"
help=$(run valo-cli --help)
[[ "$help" == "Usage: valo-cli "* && "$help" == *"--about"* ]] || fail "valo-cli --help: $help"
[[ "$(run valo --help)" == "Usage: valo "* ]] || fail "valo --help does not show the usage"
about=$(run valo-cli --about)
[[ "$about" =~ ^"valo-cli $version"$'\n'"Gateway host: "[^[:space:]]+:[0-9]+$'\n' ]] ||
  fail "valo-cli --about: $about"

# The desktop finds the program and its icon at every size, each as large as its folder says.
desktop=$root/usr/share/applications/valo.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects valo.desktop"
grep -qx 'Exec=valo' "$desktop" || fail "the desktop entry does not start valo"
grep -qx 'Icon=valo' "$desktop" || fail "the desktop entry does not name the icon valo"
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
for size in "${sizes[@]}"; do
  [[ "$(png_size "$root/usr/share/icons/hicolor/${size}x${size}/apps/valo.png")" == "${size}x${size}" ]] ||
    fail "the ${size}x${size} icon has another size"
done

# AppStream: valid, launching the installed desktop entry, for this version.
metainfo=$root/usr/share/metainfo/io.github.valo.Valo.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo file"
grep -q '<launchable type="desktop-id">valo.desktop</launchable>' "$metainfo" ||
  fail "the metainfo file does not launch valo.desktop"
release=$(grep -o -m1 '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
[[ "$release" == "$version" ]] || fail "the newest AppStream release is $release, not $version"
changelog=$(gzip -dc "$root/usr/share/doc/valo/changelog.gz" | sed -n 1p)
[[ "$changelog" == "valo ($version) "* ]] || fail "the changelog starts with: $changelog"

# Manual pages: compressed roff that formats without a warning.
for page in valo valo-cli; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" | sed -n 1p | grep -q "\"valo $version\"" ||
    fail "$page(1) is not the page of version $version"
  warnings=$(gzip -dc "$root/usr/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
  [[ -z "$warnings" ]] || fail "$page(1): $warnings"
done

# bash completion: loads and offers the commands.
completion=$root/usr/share/bash-completion/completions/valo-cli
offered=$(bash -c 'source "$1"; COMP_WORDS=(valo-cli ""); COMP_CWORD=1; _valo_cli
                   echo "${COMPREPLY[*]}"' _ "$completion")
[[ "$offered" == "call run login status apply renew download info import backup passwd deploy logout check reminder" ]] || fail "bash completion offers \"$offered\" for a command"
# The reminder's units: valid for systemd, run from the tree's valo-cli.
bash "$(dirname "$0")/verify_reminder_units.sh" "$root/usr/lib/systemd/user" "$root/usr/bin/valo-cli" ||
  fail "the reminder's systemd units do not verify"

echo "check_tree: $root is complete"
