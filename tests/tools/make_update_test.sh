#!/usr/bin/env bash
# tools/make-update refuses what it cannot make before it builds or writes anything, and
# plans without building: bad command lines, a foreign output folder, trees the package
# tool refuses (an earlier output then stays as it was). Runs with the suite's package tool
# and a cache of its own, as on a machine that never built the project: the first refusal
# of the trees builds the tree checker there, and nothing else is ever compiled.
#
#   make_update_test.sh SOURCE_DIR QZPACKAGE OLD_TREE NEW_TREE WORK_FOLDER [WINDOWS_BUILD [NATIVE_BUILD]]
#
# With WINDOWS_BUILD (a Windows build of the project), it then makes a whole update as a
# vendor would on a machine that has built the project: that build's vendor target carries
# the package, and nothing else is compiled; and makes it again, to the same bytes. That reconfigures and builds in WINDOWS_BUILD:
# nothing else may use the folder meanwhile (tools/run-tests runs it after the suites).
# With NATIVE_BUILD too (the native build, which it reconfigures and builds in as well), it
# makes the update with --try: both updaters tried on throwaway installations of the trees.
set -uo pipefail
source_dir=$1 qzpackage=$2 old=$3 new=$4 work=$5 windows_build=${6:-} native_build=${7:-}
rm -rf "$work"
mkdir -p "$work"
export MAKE_UPDATE_CACHE=$work/cache MAKE_UPDATE_QZPACKAGE=$qzpackage
# No project builds: a run that gets past its checks would build in the cache, which the
# refusals below must leave empty.
export MAKE_UPDATE_PROJECT_BUILDS=$work/no-project-builds
failures=0

# Runs make-update; expects an exit status and a text in what it says.
expect() {
  local name=$1 status=$2 text=$3
  shift 3
  local output got
  output=$(cd "$work" && "$source_dir/tools/make-update" "$@" 2>&1)
  got=$?
  if [ "$got" -ne "$status" ] || ! grep -qF -- "$text" <<<"$output"; then
    echo "FAILED: $name: exit $got (expected $status), expected \"$text\" in:"
    echo "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}

expect "no arguments" 2 "usage: tools/make-update --old OLD_TREE"
expect "a missing value" 2 "make-update: --old needs a value" --old
expect "an option as a value" 2 "make-update: --new needs a value" --old "$old" --new --build 392
expect "an unknown argument" 2 "unknown argument \"--bild\"" --old "$old" --new "$new" --bild 392
expect "no new tree" 2 "--new names no tree" --old "$old"
expect "a tree that is no folder" 1 "the new tree $work/none is no folder" --old "$old" --new "$work/none"
expect "a bad build" 1 "--build must be 0 to 32767, not \"40000\"" --old "$old" --new "$new" --build 40000
expect "bad jobs" 2 "--jobs must be a number" --old "$old" --new "$new" --jobs x
expect "a signing key without --sign" 2 "go with --sign" --old "$old" --new "$new" --sign-key "$old"
expect "a signing file that is none" 1 "--sign $work/none.p12 is no file" --old "$old" --new "$new" --sign "$work/none.p12"
expect "a version text with a quote" 1 "--copyright takes up to 200 printable ASCII characters" --old "$old" --new "$new" --copyright 'say "hi"'

# A mistake in the trees, on a cache that holds no build at all: refused by the tree
# checker, built alone, before the package tool or an updater is compiled.
expect "a new tree of an earlier build, unbuilt" 1 "the update brings build 390, which is not above build 391" \
  --old "$new" --new "$old" --out "$work/out"
[ -x "$work/cache/tree-checker/qztreecheck" ] && [ ! -e "$work/cache/tools" ] && [ ! -e "$work/cache/windows" ] &&
  [ ! -e "$work/out" ] || { echo "FAILED: a tree refused on an unbuilt cache built more than the tree checker"; failures=$((failures + 1)); }

mkdir -p "$work/mine"
echo "mine" >"$work/mine/notes.txt"
expect "a foreign output folder" 1 "holds notes.txt, which this tool never writes" --old "$old" --new "$new" --out "$work/mine"
[ "$(ls "$work/mine")" = "notes.txt" ] || { echo "FAILED: the foreign output folder was changed"; failures=$((failures + 1)); }

# The default output folder is named after the build the new Orvane7.exe carries.
mkdir -p "$work/update-391"
echo "mine" >"$work/update-391/notes.txt"
expect "the default output folder, foreign" 1 "update-391 holds notes.txt, which this tool never writes" --old "$old" --new "$new"
rm -rf "$work/update-391"

# A plan builds and writes nothing; it names every change and the totals.
expect "a plan" 0 "changes: 1 added, 2 deleted, 7 patched, 2 replaced" --old "$old" --new "$new" --plan
expect "a plan, its choices" 0 "Core\\Orvane7.exe: patch" --old "$old" --new "$new" --plan
expect "a plan, the whole tree" 0 "the whole new tree compressed: " --old "$old" --new "$new" --plan
[ ! -e "$work/update-391" ] || { echo "FAILED: a plan wrote an output folder"; failures=$((failures + 1)); }

# Trees the package tool refuses: an earlier output stays as it was, nothing partial is left.
mkdir -p "$work/update-391/package"
echo "earlier" >"$work/update-391/QZUpdate.exe"
expect "the same tree twice" 1 "the trees hold the same files" --old "$old" --new "$old" --build 391 --out "$work/update-391"
expect "the same tree twice, the earlier output" 1 "still holds the update made earlier" --old "$old" --new "$old" --build 391 --out "$work/update-391"
[ "$(cat "$work/update-391/QZUpdate.exe")" = "earlier" ] && [ ! -e "$work/update-391.partial" ] ||
  { echo "FAILED: a refused run changed the earlier output or left a partial one"; failures=$((failures + 1)); }
[ ! -e "$work/cache/windows" ] || { echo "FAILED: a refused run began to build"; failures=$((failures + 1)); }

cp -R "$new" "$work/no-main"
rm "$work/no-main/Core/Orvane7.exe"
expect "a new tree without the main executable" 1 "Core/Orvane7.exe is missing: the update would delete the main program" --old "$old" --new "$work/no-main" --build 392 --plan
expect "no main executable to read the build from" 1 "no-main/Core/Orvane7.exe is missing: the update would delete the main program" --old "$old" --new "$work/no-main" --out "$work/out"
expect "a deleted main executable, no build" 2 "--delete-main-executable needs --build NUMBER" --old "$old" --new "$work/no-main" --delete-main-executable

# The guards, each refused before anything is built and saying what to do: an output folder
# inside a tree; an earlier output of another build (replaced only with --replace); an
# accepted old tree whose files differ from the old tree's where the update patches or
# keeps them.
cp -R "$old" "$work/accepted"
echo "changed" >>"$work/accepted/Core/Readme.txt"
printf 'another build' >>"$work/accepted/Core/Orvane7.exe"
mkdir -p "$work/update-390/package"
printf '[Build]\r\nversion=390\r\n' >"$work/update-390/package/QZUpdate.ini"
while IFS='|' read -r name status text arguments; do
  eval "set -- $arguments"
  expect "$name" "$status" "$text" --old "$old" --new "$new" "$@"
done <<END
an output folder in the new tree|1|the output folder $new/Core/sub/update is inside the tree $new: name an output folder outside the trees|--out "$new/Core/sub/update"
the old tree as the output folder|1|is inside the tree $old|--out "$old"
an output folder in an accepted tree|1|is inside the tree $work/accepted|--accept-from "$work/accepted" --out "$work/accepted/out"
an earlier output of another build|1|update-390 holds the update to build 390, and this one brings build 391: name another output folder (--out FOLDER), or give --replace|--out "$work/update-390"
the same, the build given|1|holds the update to build 390|--build 391 --out "$work/update-390"
the same, replaced: the next check speaks|1|Core\\Readme.txt (patched)|--replace --accept-from "$work/accepted" --out "$work/update-390"
an accepted tree that differs|1|these files differ from the old tree's, and the update patches or keeps them|--accept-from "$work/accepted" --out "$work/out"
END
[ ! -e "$new/Core/sub" ] || { echo "FAILED: a refused output folder's parent was made in the tree"; failures=$((failures + 1)); }
grep -q "version=390" "$work/update-390/package/QZUpdate.ini" ||
  { echo "FAILED: a refused run replaced the earlier output of another build"; failures=$((failures + 1)); }
[ ! -e "$work/out" ] && [ ! -e "$work/cache/windows" ] && [ ! -e "$work/cache/tools" ] ||
  { echo "FAILED: a refused guard wrote an output or began to build"; failures=$((failures + 1)); }

# The signer is checked before anything is built, in make-update's names: its password, its
# key, its chain (a throw-away certificate, trusted only when named).
signing=$work/signing
mkdir -p "$signing"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=QZ Test Signer' -addext extendedKeyUsage=codeSigning \
  -keyout "$signing/key.pem" -out "$signing/cert.pem" 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Someone Else' \
  -keyout "$signing/other-key.pem" -out "$signing/other.pem" 2>/dev/null
echo "a pass phrase" >"$signing/password"
echo "not the pass phrase" >"$signing/wrong"
openssl pkcs12 -export -inkey "$signing/key.pem" -in "$signing/cert.pem" -out "$signing/signer.p12" \
  -passout "file:$signing/password"
while IFS='|' read -r name status text arguments; do
  eval "set -- $arguments"
  expect "$name" "$status" "$text" --old "$old" --new "$new" --out "$work/mine" "$@"
done <<END
a wrong password|1|signer.p12 does not open with the password given: give its password in --sign-password-file FILE|--sign "$signing/signer.p12" --sign-password-file "$signing/wrong" --sign-ca-file "$signing/cert.pem"
another certificate's key|1|other-key.pem is not the private key of the certificate|--sign "$signing/cert.pem" --sign-key "$signing/other-key.pem" --sign-ca-file "$signing/cert.pem"
a certificate that is not trusted|1|name the certificates it is verified against with --sign-ca-file FILE|--sign "$signing/signer.p12" --sign-password-file "$signing/password"
the same, with a key|1|with --sign-ca-file FILE|--sign "$signing/cert.pem" --sign-key "$signing/key.pem" --sign-ca-file "$signing/other.pem"
a signer that serves: the next check speaks|1|holds notes.txt|--sign "$signing/signer.p12" --sign-password-file "$signing/password" --sign-ca-file "$signing/cert.pem"
END

if [ -n "$windows_build" ] &&
   ! grep -qE '^CMAKE_BUILD_TYPE:STRING=(Release|RelWithDebInfo|MinSizeRel)$' "$windows_build/CMakeCache.txt"; then
  echo "make-update: no whole update made: $windows_build is a build for debugging, which make-update does not ship"
elif [ -n "$windows_build" ]; then
  mkdir -p "$work/project"
  ln -s "$windows_build" "$work/project/windows"
  [ -z "$native_build" ] || ln -s "$native_build" "$work/project/native"
  export MAKE_UPDATE_PROJECT_BUILDS=$work/project
  expect "a whole update through the project's build" 0 "the update is in $work/update-391" --old "$old" --new "$new"
  made=$work/update-391
  for file in QZUpdate.exe QZUpdate.exe.debug package/QZUpdate.ini package/manifest.ini package/payload.bin \
              package/accepted-builds.txt package/updated-build.txt package/package.txt summary.txt report.tsv \
              SHA256SUMS; do
    [ -s "$made/$file" ] || { echo "FAILED: the update lacks $file"; failures=$((failures + 1)); }
  done
  cmp -s "$made/QZUpdate.exe" "$windows_build/vendor-updater/QZUpdate.exe" ||
    { echo "FAILED: the update's QZUpdate.exe is not the project build's"; failures=$((failures + 1)); }
  (cd "$made" && sha256sum --quiet -c SHA256SUMS && grep -q " QZUpdate.exe$" SHA256SUMS) ||
    { echo "FAILED: SHA256SUMS does not hold the output's sums"; failures=$((failures + 1)); }
  # The report: the builds, the sums, one line per change as the package holds it, the signer.
  report=$made/report.tsv
  grep -q " report.tsv$" "$made/SHA256SUMS" &&
    grep -qx $'old-build\t390' "$report" && grep -qx $'new-build\t391' "$report" &&
    [ "$(grep -c $'^accepts\t0x[0-9A-F]\\{8\\}$' "$report")" -eq "$(grep -c . "$made/package/accepted-builds.txt")" ] &&
    grep -qx $'signer\tnone' "$report" &&
    grep -qx "payload"$'\t'"$(stat -c %s "$made/package/payload.bin")" "$report" ||
    { echo "FAILED: the report's builds, sums, payload or signer are wrong:"; cat "$report"; failures=$((failures + 1)); }
  # Its file lines against the package's plan: the same changes, the same choices, and the
  # stored size the smaller of the two weighed.
  plan_changes=$(grep -oE 'changes: [0-9]+ added, [0-9]+ deleted, [0-9]+ patched, [0-9]+ replaced' "$made/summary.txt")
  report_changes=$(awk -F'\t' '$1 == "file" { n[$4]++ } END {
    printf "changes: %d added, %d deleted, %d patched, %d replaced", n["added"], n["deleted"], n["patched"], n["replaced"] }' "$report")
  [ -n "$plan_changes" ] && [ "$plan_changes" = "$report_changes" ] ||
    { echo "FAILED: the report's files ($report_changes) are not the summary's ($plan_changes)"; failures=$((failures + 1)); }
  awk -F'\t' '$1 == "file" && $4 == "patched" && !($5 ~ /\/new\// && $6 == $7 && $7 < $8) { bad = 1 }
               $1 == "file" && $4 == "replaced" && !($6 == $8 && $8 <= $7) { bad = 1 }
               $1 == "file" && $4 == "deleted" && !($5 ~ /\/old\// && $6 == 0) { bad = 1 } END { exit bad }' "$report" ||
    { echo "FAILED: a file line of the report is not the choice made:"; cat "$report"; failures=$((failures + 1)); }
  grep -q "NOT SIGNED" "$made/summary.txt" ||
    { echo "FAILED: the summary of an unsigned update carries no warning"; failures=$((failures + 1)); }
  grep -q "build 391 over build 390" "$made/summary.txt" ||
    { echo "FAILED: the summary names no build:"; cat "$made/summary.txt"; failures=$((failures + 1)); }
  [ ! -e "$work/cache/windows" ] ||
    { echo "FAILED: make-update built an updater of its own beside the project's build"; failures=$((failures + 1)); }
  [ ! -e "$work/update-391.partial" ] || { echo "FAILED: a partial output was left"; failures=$((failures + 1)); }
  # Signed: the summary names the signer, the sums are the signed executable's.
  # With the vendor's texts in its version resource, read back from the executable.
  expect "a signed update" 0 "signed by \"CN = QZ Test Signer\" and verified" --old "$old" --new "$new" \
    --out "$work/signed" --sign "$signing/signer.p12" --sign-password-file "$signing/password" \
    --sign-ca-file "$signing/cert.pem" --company "Acme Tools, Inc." --copyright "Copyright (c) 2026 Acme" \
    --description "Acme's update to build 391"
  grep -qx $'signer\tCN = QZ Test Signer' "$work/signed/report.tsv" ||
    { echo "FAILED: the signed update's report names no signer"; failures=$((failures + 1)); }
  version=$(x86_64-w64-mingw32-windres -i "$work/signed/QZUpdate.exe" -O rc 2>&1)
  for value in '"CompanyName", "Acme Tools, Inc."' '"LegalCopyright", "Copyright (c) 2026 Acme"' \
               "\"FileDescription\", \"Acme's update to build 391\"" '"FileVersion", "7.0.391.0"'; do
    grep -qF "VALUE $value" <<<"$version" ||
      { echo "FAILED: the version resource lacks $value:"; grep VALUE <<<"$version"; failures=$((failures + 1)); }
  done
  (cd "$work/signed" && sha256sum --quiet -c SHA256SUMS) &&
    osslsigncode verify -in "$work/signed/QZUpdate.exe" -CAfile "$signing/cert.pem" >/dev/null 2>&1 ||
    { echo "FAILED: the signed update's SHA256SUMS or signature does not hold"; failures=$((failures + 1)); }
  # Tried before it ships, with both builds (--try makes the native updater too): every
  # check holds, and the verdict stays beside the update, outside its sums. The relaunch
  # command sends the stand-in application's report out of the installation.
  if [ -n "$native_build" ]; then
    export TRY_UPDATE_CACHE=$windows_build
    expect "a whole update, tried" 0 "PASS: all 4 checks of the update to build 391 held" --old "$old" --new "$new" \
      --out "$work/tried" --command 'Orvane7.exe --report C:\try-report.txt' --try
    grep -q "^PASS  Windows (QZUpdate.exe under Wine), the old tree, .* made to fail: exit 14" "$work/tried/try.txt" &&
      grep -q "^PASS  native (qzupdate), the old tree: exit 0" "$work/tried/try.txt" ||
      { echo "FAILED: try.txt lacks a build's verdict"; failures=$((failures + 1)); }
    (cd "$work/tried" && sha256sum --quiet -c SHA256SUMS && ! grep -q "try.txt" SHA256SUMS && [ -f qzupdate ]) ||
      { echo "FAILED: the tried update's SHA256SUMS does not hold, or lists try.txt"; failures=$((failures + 1)); }
    # A doctored new tree: the update made from the old one is not what this one says.
    cp -R "$new" "$work/doctored-new"
    echo "changed" >>"$work/doctored-new/Core/Readme.txt"
    output=$("$source_dir/tools/try-update" "$work/tried" --old "$old" --new "$work/doctored-new" 2>&1)
    [ $? -eq 1 ] && grep -q "^FAIL  native (qzupdate), the old tree: .*Readme.txt (differs)" <<<"$output" &&
      grep -q "^FAIL  Windows (QZUpdate.exe under Wine), the old tree: .*Readme.txt (differs)" <<<"$output" ||
      { echo "FAILED: the try passed an update that does not make the new tree:"; echo "$output"; failures=$((failures + 1)); }
  fi
  # The same inputs once more: the same executable, byte for byte (no time stamp in it).
  expect "the same update again" 0 "the update is in $work/again" --old "$old" --new "$new" --out "$work/again"
  for file in QZUpdate.exe QZUpdate.exe.debug package/payload.bin; do
    cmp "$made/$file" "$work/again/$file" ||
      { echo "FAILED: $file differs between two runs on the same inputs"; failures=$((failures + 1)); }
  done
fi

[ "$failures" -eq 0 ] && echo "make-update: every refusal and the plan held"
exit $((failures > 0))
