#!/usr/bin/env bash
# What configure accepts as the built-in gateway: usage: check_endpoint_rules.sh SOURCE
# Each case runs cmake/CheckGatewayEndpoint.cmake as a script with its variables.
set -euo pipefail
check=$1/cmake/CheckGatewayEndpoint.cmake
demo=$1/tools/gateway-sim/demo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf -- '-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA\n-----END PUBLIC KEY-----\n' \
  >"$work/broker-key.pem"
printf -- '-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n' >"$work/broker-ca.pem"
real=(-DVALO_GATEWAY_PUBLIC_KEY_FILE="$work/broker-key.pem"
      -DVALO_GATEWAY_BASE_URL=https://ra.broker.example/VEZIR/api/
      -DVALO_GATEWAY_CA_FILE="$work/broker-ca.pem"
      -DVALO_GATEWAY_ECHO_URL_1=http://echo1.broker.example/
      -DVALO_GATEWAY_ECHO_URL_2=http://echo2.broker.example/)
failures=0

# expect OUTCOME TEXT ARGS...: OUTCOME is pass or fail; TEXT must appear in the output.
expect() {
  local outcome=$1 text=$2 output status=0
  shift 2
  output=$(cmake "$@" -P "$check" 2>&1) || status=$?
  if [[ ($outcome == pass && $status -ne 0) || ($outcome == fail && $status -eq 0) ||
        "$output" != *"$text"* ]]; then
    echo "FAILED: expected $outcome with \"$text\" for: $*"$'\n'"$output"
    failures=$((failures + 1))
  fi
}

expect pass "demo gateway endpoint"
# The demo key may go anywhere: the simulator holds the matching private key.
expect pass "demo gateway endpoint" -DVALO_GATEWAY_BASE_URL=https://sim.test:1/VEZIR/api/
expect pass "of a real gateway" "${real[@]}"
expect pass "of a real gateway" "${real[@]}" -DVALO_GATEWAY_CA_FILE=
# A real key with demo leftovers, each named.
expect fail "VALO_GATEWAY_BASE_URL is still the demo simulator's" \
  -DVALO_GATEWAY_PUBLIC_KEY_FILE="$work/broker-key.pem"
expect fail "VALO_GATEWAY_ECHO_URL_2 is still the demo simulator's" \
  "${real[@]}" -DVALO_GATEWAY_ECHO_URL_2=http://127.0.0.1:8082/
expect fail "VALO_GATEWAY_CA_FILE is still the demo CA" \
  "${real[@]}" -DVALO_GATEWAY_CA_FILE="$demo/ca.pem"
expect fail "must be an https:// URL ending in /" \
  "${real[@]}" -DVALO_GATEWAY_BASE_URL=http://ra.broker.example/VEZIR/api/
expect fail "must be an https:// URL ending in /" \
  "${real[@]}" -DVALO_GATEWAY_BASE_URL=https://ra.broker.example/VEZIR/api
expect fail "holds no" "${real[@]}" -DVALO_GATEWAY_PUBLIC_KEY_FILE="$work/broker-ca.pem"

if ((failures)); then exit 1; fi
echo "check_endpoint_rules: every case as expected"
