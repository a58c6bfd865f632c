#!/usr/bin/env bash
# Checks the daily reminder's systemd user units: usage: verify_reminder_units.sh FOLDER VALO_CLI
# FOLDER holds valo-reminder.service and .timer; VALO_CLI is the valo-cli their ExecStart
# is to run (systemd-analyze wants an executable it can find, so a copy names it).
set -euo pipefail
folder=$1
cli=$2
fail() { echo "verify_reminder_units: $*" >&2; exit 1; }

service=$folder/valo-reminder.service
timer=$folder/valo-reminder.timer
[[ -f $service && -f $timer ]] || fail "valo-reminder.service or .timer missing in $folder"

# What the units promise, read as systemd reads them.
grep -qx 'ExecStart=valo-cli check --notify' "$service" || fail "the service does not run valo-cli check --notify"
grep -qx 'Type=oneshot' "$service" || fail "the service is not a oneshot"
grep -qx 'SuccessExitStatus=7 8' "$service" || fail "a due or expired certificate would fail the service"
grep -qx 'OnCalendar=daily' "$timer" || fail "the timer is not daily"
grep -qx 'Persistent=true' "$timer" || fail "the timer does not catch up missed runs"
grep -q '^RandomizedDelaySec=' "$timer" || fail "the timer has no randomised delay"
grep -qx 'WantedBy=timers.target' "$timer" || fail "the timer cannot be enabled"

if ! command -v systemd-analyze >/dev/null; then
  echo "verify_reminder_units: SKIPPED systemd-analyze verify: systemd-analyze is not installed"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "s|^ExecStart=valo-cli |ExecStart=$cli |" "$service" >"$work/valo-reminder.service"
cp "$timer" "$work/valo-reminder.timer"
# As the user manager loads them (its runtime folder a private one, so no manager need
# run); --man=no: the manual page is checked elsewhere, and the tree's is not in MANPATH.
mkdir -m 0700 "$work/run"
out=$(cd "$work" && XDG_RUNTIME_DIR=$work/run SYSTEMD_LOG_LEVEL=warning \
        systemd-analyze --user verify --man=no \
        "$work/valo-reminder.service" "$work/valo-reminder.timer" 2>&1) ||
  fail "systemd-analyze verify: $out"
[[ -z $out ]] || fail "systemd-analyze verify warns: $out"
echo "verify_reminder_units: the units verify"
