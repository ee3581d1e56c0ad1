#!/usr/bin/env bash
# The vendor's commands (tools/make-update, the package tool, tools/sign-updater,
# tools/try-update) each print
# their usage on standard output and exit 0 for --help; each usage names exactly the options
# the command reads (for the scripts: the labels of their argument loop); and an option name
# that two commands share has one meaning, seen in the value it takes (make-update's
# --sign-X is sign-updater's --X).
#
#   vendor_help_test.sh SOURCE_DIR QZPACKAGE
set -uo pipefail
source_dir=$1 qzpackage=$2
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# "--name VALUE" for each option a usage text names (its first showing), one a line.
options_with_values() {
  grep -oE -- '--[a-z0-9-]+( [A-Z][A-Z_=|]*[A-Z])?' | awk '!seen[$1]++'
}
option_names() {
  grep -oE -- '--[a-z0-9-]+' | sort -u
}
# The options a script's argument loop reads: its case labels.
labels_of() {
  grep -oE '^ +(-[a-z] ?\| ?)?--[a-z0-9-]+( ?\| ?-+[a-z0-9-]+)*\)' "$1" | grep -oE -- '--[a-z0-9-]+' | sort -u
}

declare -A help
for tool in make-update sign-updater try-update qzpackage; do
  command=("$source_dir/tools/$tool")
  [ "$tool" = qzpackage ] && command=("$qzpackage")
  output=$("${command[@]}" --help 2>"$tool.stderr")
  status=$?
  [ "$status" -eq 0 ] || fail "$tool --help exits with $status"
  [[ $output == usage:* ]] || fail "$tool --help prints no usage on standard output: $output"
  [ ! -s "$tool.stderr" ] || fail "$tool --help writes to standard error: $(cat "$tool.stderr")"
  rm -f "$tool.stderr"
  help[$tool]=$output
done

# The scripts' usages against their loops; a label may be left out of the usage only when
# it is there to refuse (sign-updater's spellings of a password option, and the name that is
# make-update's output folder).
for tool in make-update sign-updater try-update; do
  refused=""
  [ "$tool" = sign-updater ] && refused="--pass --password --out"
  named=$(option_names <<<"${help[$tool]}")
  read_=$(labels_of "$source_dir/tools/$tool" | grep -vxF -f <(tr ' ' '\n' <<<"$refused" | grep .))
  [ "$named" = "$read_" ] ||
    fail "$tool: named by the usage only: [$(comm -23 <(echo "$named") <(echo "$read_") | xargs)]," \
         "read by the loop only: [$(comm -13 <(echo "$named") <(echo "$read_") | xargs)]"
done
# The package tool's usage is made from its table (qz_tools_tests holds the forms to it);
# here every option it names is one the tool reads.
for option in $(option_names <<<"${help[qzpackage]}"); do
  message=$("$qzpackage" "$option" 2>&1 >/dev/null)
  [[ $message != *"unknown option"* ]] || fail "qzpackage names $option in its usage but does not read it"
done

# Shared names, shared values.
same_values() {
  local first=$1 second=$2 prefix=${3:-}
  local option value other
  while read -r option value; do
    other=$(options_with_values <<<"${help[$second]}" | awk -v o="--${option#--$prefix}" '$1 == o { print $2; exit }')
    other_named=$(options_with_values <<<"${help[$second]}" | awk -v o="--${option#--$prefix}" '$1 == o { print "yes" }')
    [ -z "$other_named" ] || [ "$value" = "$other" ] ||
      fail "$option of $first takes \"$value\", ${option#$prefix} of $second \"$other\": one name, two meanings"
  done < <(options_with_values <<<"${help[$first]}" | grep -- "^--$prefix")
}
same_values make-update qzpackage
same_values make-update sign-updater sign-
# An option name two tools share means one thing, its value too.
same_values sign-updater make-update
same_values sign-updater qzpackage
message=$("$source_dir/tools/sign-updater" --pkcs12 a.p12 --out b.exe c.exe 2>&1)
[[ $message == *"--signed-copy FILE"* ]] || fail "sign-updater --out does not point to --signed-copy: $message"
same_values try-update make-update

# The name make-update's plan once had points to the new one.
message=$("$source_dir/tools/make-update" --old a --new b --check 2>&1)
[[ $message == *"the plan is --plan"* ]] || fail "make-update --check says nothing of --plan: $message"

[ "$failures" -eq 0 ] && echo "every vendor command's help and option names held"
exit $((failures > 0))
