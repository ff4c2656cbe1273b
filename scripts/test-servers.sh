#!/usr/bin/env bash
# Starts the cloud tests' peers on 127.0.0.1 and exports where they listen. Meant to be sourced
# (scripts/run-tests.sh does): `source scripts/test-servers.sh`, then run ctest from build/.
#   VELLORA_TEST_API      https base URL of the fake cloud service (and the fake sign-in provider)
#   VELLORA_TEST_CONTROL  http base URL of its control interface
#   VELLORA_TEST_S3       https base URL of the object store: the fake's storage gate, which
#                         checks Signature V4 and forwards to s3rver (bucket "vellora-test",
#                         keys S3RVER/S3RVER; object keys begin with the account id)
#   VELLORA_TEST_CA_FILE  the test CA that signed both servers' certificate (made now, in a
#                         0700 folder, gone at exit)
# Both servers stop at the shell's exit; an EXIT trap already set is kept and still runs.

_vts_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
_vts_build="${VELLORA_BUILD_DIR:-$_vts_root/build}"

_vts_fail() {
  echo "test-servers: $*" >&2
  return 1
}

_vts_stop() {
  if [ -n "${_vts_fake_pid:-}" ]; then kill "$_vts_fake_pid" 2>/dev/null || true; fi
  if [ -n "${_vts_s3_pid:-}" ]; then kill "$_vts_s3_pid" 2>/dev/null || true; fi
  if [ -n "${_vts_fake_pid:-}" ]; then wait "$_vts_fake_pid" 2>/dev/null || true; fi
  if [ -n "${_vts_s3_pid:-}" ]; then wait "$_vts_s3_pid" 2>/dev/null || true; fi
  _vts_fake_pid=""
  _vts_s3_pid=""
  if [ -n "${_vts_dir:-}" ] && [ -d "$_vts_dir" ]; then rm -rf "$_vts_dir"; fi
}

_vts_start() {
  local fake="$_vts_build/bin/fakecloud"
  local s3rver="$_vts_root/node_modules/s3rver/bin/s3rver.js"
  [ -x "$fake" ] || { _vts_fail "no $fake: build first (scripts/setup.sh)"; return 1; }
  [ -f "$s3rver" ] || { _vts_fail "no s3rver: run scripts/setup.sh (npm ci)"; return 1; }
  command -v openssl >/dev/null || { _vts_fail "openssl is missing"; return 1; }

  _vts_dir="$(mktemp -d "${TMPDIR:-/tmp}/vellora-test-servers.XXXXXX")"
  chmod 700 "$_vts_dir"
  local d="$_vts_dir"
  mkdir -m 700 "$d/s3"
  (
    umask 077
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
      -subj "/CN=Vellora Test CA" -keyout "$d/ca.key" -out "$d/ca.pem" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
      -subj "/CN=127.0.0.1" -keyout "$d/server.key" -out "$d/server.csr"
    printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
      "extendedKeyUsage=serverAuth" "subjectAltName=IP:127.0.0.1,DNS:localhost" >"$d/server.ext"
    openssl x509 -req -in "$d/server.csr" -CA "$d/ca.pem" -CAkey "$d/ca.key" -CAcreateserial \
      -days 2 -extfile "$d/server.ext" -out "$d/server.pem"
  ) >"$d/openssl.log" 2>&1 || { _vts_fail "could not make the test CA (see $d/openssl.log)"; return 1; }

  local deadline=$((SECONDS + 30))
  node "$s3rver" -d "$d/s3" -a 127.0.0.1 -p 0 --silent --no-vhost-buckets \
    --key "$d/server.key" --cert "$d/server.pem" --configure-bucket vellora-test \
    >"$d/s3rver.out" 2>&1 &
  _vts_s3_pid=$!
  local s3_port=""
  while [ -z "$s3_port" ]; do
    s3_port="$(sed -n 's/.*S3rver listening on [0-9.]*:\([0-9][0-9]*\).*/\1/p' "$d/s3rver.out")"
    [ -n "$s3_port" ] && break
    kill -0 "$_vts_s3_pid" 2>/dev/null || { _vts_fail "s3rver stopped: $(cat "$d/s3rver.out")"; return 1; }
    [ "$SECONDS" -lt "$deadline" ] || { _vts_fail "s3rver did not start within 30 s"; return 1; }
    sleep 0.2
  done

  "$fake" --cert "$d/server.pem" --key "$d/server.key" --ready-file "$d/fakecloud.ready" \
    --s3-endpoint "https://127.0.0.1:$s3_port" --ca-file "$d/ca.pem" --s3-bucket vellora-test \
    >"$d/fakecloud.out" 2>&1 &
  _vts_fake_pid=$!
  while [ ! -s "$d/fakecloud.ready" ]; do
    kill -0 "$_vts_fake_pid" 2>/dev/null || { _vts_fail "fakecloud stopped: $(cat "$d/fakecloud.out")"; return 1; }
    [ "$SECONDS" -lt "$deadline" ] || { _vts_fail "fakecloud did not start within 30 s"; return 1; }
    sleep 0.1
  done

  VELLORA_TEST_API="$(sed -n 's/^api=//p' "$d/fakecloud.ready")"
  VELLORA_TEST_CONTROL="$(sed -n 's/^control=//p' "$d/fakecloud.ready")"
  VELLORA_TEST_S3="$(sed -n 's/^storage=//p' "$d/fakecloud.ready")"
  VELLORA_TEST_CA_FILE="$d/ca.pem"
  export VELLORA_TEST_API VELLORA_TEST_CONTROL VELLORA_TEST_S3 VELLORA_TEST_CA_FILE
  echo "test-servers: api $VELLORA_TEST_API, control $VELLORA_TEST_CONTROL, s3 $VELLORA_TEST_S3"
}

# Chain onto an EXIT trap the caller may already have, rather than replacing it.
eval "_vts_prev_trap=($(trap -p EXIT))"
_vts_prev_exit="${_vts_prev_trap[2]:-}"
# shellcheck disable=SC2064
trap "_vts_stop${_vts_prev_exit:+; $_vts_prev_exit}" EXIT

if ! _vts_start; then
  _vts_stop
  return 1 2>/dev/null || exit 1
fi
