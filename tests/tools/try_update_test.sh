#!/usr/bin/env bash
# tools/try-update on an output folder made of this build's updater of the demo's trees
# (the package the package tool made from them, and the updater that carries it, as
# make-update puts them in its output folder): the try passes, with a line for the update
# and one for the update made to fail halfway and undone; then doctored cases, each of
# which the try must fail, naming what is wrong.
#
#   try_update_test.sh SOURCE_DIR UPDATER NAME PACKAGE_DIR OLD_TREE NEW_TREE WORK_FOLDER
#
# NAME is the updater's name in an output folder: qzupdate (tried natively) or QZUpdate.exe
# (tried under Wine). The package's relaunch command tells the stand-in application to
# write its report outside the installation (C:\try-report.txt): an installed application
# is not expected to write into its own folder, and the try counts every file there.
set -uo pipefail
source_dir=$1 updater=$2 name=$3 package=$4 old=$5 new=$6 work=$7
rm -rf "$work"
mkdir -p "$work/update/package"
cp "$package"/* "$work/update/package/"
cp "$updater" "$work/update/$name"
export TRY_UPDATE_CACHE=${TRY_UPDATE_CACHE:-$work/cache}
failures=0
failed() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Runs the try; expects its exit status and each of the texts in what it prints.
expect() {
  local case_name=$1 status=$2 texts=$3
  shift 3
  local output got text
  output=$("$source_dir/tools/try-update" "$@" 2>&1)
  got=$?
  echo "--- $case_name (exit $got):"
  echo "$output" | sed 's/^/    /'
  [ "$got" -eq "$status" ] || failed "$case_name: exit $got, expected $status"
  while IFS= read -r text; do
    grep -qF -- "$text" <<<"$output" || failed "$case_name: \"$text\" is not in what the try printed"
  done <<<"$texts"
}

[ "$name" = qzupdate ] && build="native (qzupdate)" || build="Windows (QZUpdate.exe under Wine)"
expect "the demo's update" 0 "PASS  $build, the old tree: exit 0, CurStat 3; 10 files as the new tree's; Orvane7.exe stamped with build 391
PASS  $build, the old tree, Tools\\Noise.bin made to fail: exit 14, CurStat 4 ErrorCode -2, undone: 11 files as the old tree's
PASS: all 2 checks of the update to build 391 held" \
  "$work/update" --old "$old" --new "$new"
tail -n 1 "$work/update/try.txt" | grep -q "^PASS: all 2 checks" || failed "try.txt does not end in the verdict"

# What the update makes is not what the vendor said: the new tree holds another file.
cp -R "$new" "$work/other-new"
echo "changed" >>"$work/other-new/Tools/Emboss.qzt"
# ... or lacks a file that the update adds.
cp -R "$new" "$work/fewer-new"
rm "$work/fewer-new/Filters/Presets/Sharpen More.ini"
# An accepted installation whose file the update patches is another one: the patch fails
# there (its checksum) and the update is undone.
cp -R "$old" "$work/other-old"
printf 'another library' | dd of="$work/other-old/Core/OrvaneCore.dll" bs=1 seek=64 conv=notrunc status=none
while IFS='|' read -r case_name texts arguments; do
  eval "set -- $arguments"
  expect "$case_name" 1 "$texts" "$work/update" "$@"
  tail -n 1 "$work/update/try.txt" | grep -q "^FAIL: 1 of " || failed "$case_name: try.txt does not end in the verdict FAIL"
done <<END
a new tree other than the update makes|FAIL  $build, the old tree: exit 0, CurStat 3, but not the new tree: Tools\\Emboss.qzt (differs)|--old "$old" --new "$work/other-new"
a new tree without a file the update adds|FAIL  $build, the old tree: exit 0, CurStat 3, but not the new tree: Filters\\Presets\\Sharpen More.ini (not the tree's)|--old "$old" --new "$work/fewer-new"
an accepted tree the update does not fit|FAIL  $build, the accepted tree $work/other-old: exit 14, CurStat 4 ErrorCode -2 (complete is exit 0, CurStat 3); RegLog.txt: |--old "$old" --new "$new" --accept-from "$work/other-old"
END

# An updater that says it undid the failed update but left a file changed: the try takes
# the installation's word, not the exit code's and [Status]'s. Natively only: this updater
# is a script.
if [ "$name" = qzupdate ]; then
  mkdir -p "$work/half-undone/package"
  cp "$package"/* "$work/half-undone/package/"
  cat >"$work/half-undone/qzupdate" <<'SCRIPT'
#!/bin/sh
# Says that the update failed at Tools\Noise.bin and was undone, and changes the readme.
temp=$(echo "$WINEPREFIX"/drive_c/users/*/Temp)
mkdir -p "$temp/QZUpdate"
printf '[Build]\r\nversion=391\r\n[Status]\r\nCurStat=4\r\nErrorCode=-2\r\n' >"$temp/QZUpdate/QZUpdate.ini"
printf 'Error Updating File: C:\\Program Files\\Orvane 7\\Tools\\Noise.bin\r\n' >>"$temp/RegLog.txt"
echo "changed" >>"$WINEPREFIX/drive_c/Program Files/Orvane 7/Readme.txt"
exit 14
SCRIPT
  chmod +x "$work/half-undone/qzupdate"
  expect "an update left half undone" 1 "FAIL  $build, the old tree, Tools\\Noise.bin made to fail: exit 14, CurStat 4 ErrorCode -2, but not the old tree: Readme.txt (differs)" \
    "$work/half-undone" --old "$old" --new "$new"
fi

[ "$failures" -eq 0 ] && echo "the try passed the update and failed each doctored one"
exit $((failures > 0))
