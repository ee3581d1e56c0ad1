#!/usr/bin/env bash
# tools/sign-updater on the Windows build's updater, with throw-away certificates made here
# by openssl: each way of giving the signer and its password signs the executable so that
# osslsigncode verifies it against the signer's certificate; every refusal (a signature that
# does not verify against the trusted certificates given, a wrong password, a password on
# the command line, an unreachable time-stamp server) leaves the executable as it was and no
# file of the tool's behind. A time-stamp server of the test's own (time_stamp_server.py,
# openssl's time stamps) gives a signature a time stamp that verifies.
#   sign_updater_test.sh SIGN-UPDATER EXECUTABLE WORK-FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$1
executable=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The signer: a self-signed code-signing certificate, its key, the two in a PKCS#12 file
# whose password is in a file; and another certificate that trusts nothing of it.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=QZ Test Signer' \
  -addext extendedKeyUsage=codeSigning -keyout key.pem -out cert.pem 2>/dev/null
printf 'a pass phrase\n' >password.txt
openssl pkcs12 -export -inkey key.pem -in cert.pem -out signer.p12 -passout file:password.txt
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Someone Else' \
  -keyout other-key.pem -out other.pem 2>/dev/null

verifies() {
  osslsigncode verify -in "$1" -CAfile cert.pem >/dev/null 2>&1
}

# One case: a name, the exit code expected, a text the tool's message must hold (or ""),
# then the environment and arguments, the executable's copy last as "EXE" (signed in place)
# or with --signed-copy OUT.exe.
run_case() {
  local name=$1 expected=$2 message=$3
  shift 3
  local folder="case-$((++cases))"
  mkdir "$folder"
  cp "$executable" "$folder/QZUpdate.exe"
  local arguments=() environment=() argument
  for argument in "$@"; do
    case $argument in
      EXE) arguments+=("$folder/QZUpdate.exe") ;;
      OUT.exe) arguments+=("$folder/signed.exe") ;;
      *=*) environment+=("$argument") ;;
      *) arguments+=("$argument") ;;
    esac
  done
  local code=0 output
  output=$(env "${environment[@]}" "$tool" "${arguments[@]}" 2>&1) || code=$?
  [ "$code" -eq "$expected" ] || fail "$name: exit code $code, not $expected: $output"
  [ -z "$message" ] || [[ $output == *"$message"* ]] || fail "$name: no \"$message\" in: $output"
  local signed="$folder/QZUpdate.exe"
  [[ " $* " == *" OUT.exe "* ]] && signed="$folder/signed.exe"
  if [ "$expected" -eq 0 ]; then
    verifies "$signed" || fail "$name: $signed carries no signature that verifies"
    [ "$signed" = "$folder/QZUpdate.exe" ] || cmp -s "$executable" "$folder/QZUpdate.exe" ||
      fail "$name: the executable was changed although the output went elsewhere"
  else
    cmp -s "$executable" "$folder/QZUpdate.exe" || fail "$name: the executable was changed"
    [ ! -e "$folder/signed.exe" ] || fail "$name: an output was written"
  fi
  local left
  left=$(find "$folder" -name '.sign-updater.*')
  [ -z "$left" ] || fail "$name: left $left"
}

cases=0
run_case "a PKCS#12 file, its password in a file" 0 "signed and verified" \
  --pkcs12 signer.p12 --password-file password.txt --ca-file cert.pem EXE
run_case "a PKCS#12 file, its password in the environment, another output" 0 "" \
  "QZ_SIGN_PASSWORD=a pass phrase" --pkcs12 signer.p12 --ca-file cert.pem --signed-copy OUT.exe EXE
run_case "a certificate and its key" 0 "" --cert cert.pem --key key.pem --ca-file cert.pem EXE
run_case "a signature that the trusted certificates do not verify" 1 "could not be verified" \
  --cert cert.pem --key key.pem --ca-file other.pem EXE
run_case "a wrong password" 1 "signing" \
  "QZ_SIGN_PASSWORD=not the pass phrase" --pkcs12 signer.p12 --ca-file cert.pem EXE
run_case "a password on the command line" 2 "never given on the command line" \
  --pkcs12 signer.p12 --password "a pass phrase" --ca-file cert.pem EXE
run_case "a time-stamp server that does not answer" 1 "RFC 3161" \
  --pkcs12 signer.p12 --password-file password.txt --ca-file cert.pem \
  --timestamp http://127.0.0.1:9/ EXE
run_case "a key without its certificate" 2 "--cert FILE and --key FILE" --key key.pem EXE

# A time stamp: the server's certificate is trusted beside the signer's.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=QZ Test Time Stamps' \
  -addext extendedKeyUsage=critical,timeStamping -keyout tsa-key.pem -out tsa.pem 2>/dev/null
echo 01 >tsa-serial
cat >tsa.cnf <<END
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $work/tsa-serial
crypto_device = builtin
signer_cert = $work/tsa.pem
signer_key = $work/tsa-key.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
END
cat cert.pem tsa.pem >trusted.pem
python3 "$here/time_stamp_server.py" "$work/tsa.cnf" "$work/tsa-port" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -f tsa-port ] && break; sleep 0.1; done
cp "$executable" stamped.exe
if ! output=$("$tool" --cert cert.pem --key key.pem --ca-file trusted.pem \
    --timestamp "http://127.0.0.1:$(cat tsa-port)/" stamped.exe 2>&1); then
  fail "a time-stamped signature: $output"
elif ! osslsigncode verify -in stamped.exe -CAfile trusted.pem -TSA-CAfile trusted.pem 2>&1 |
    grep -q "Timestamp Server Signature verification: ok"; then
  fail "a time-stamped signature carries no time stamp that verifies"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures of $cases cases failed" >&2
  exit 1
fi
echo "all $cases cases passed"
