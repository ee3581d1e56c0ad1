# The virtual display and the screenshots of tools/demo --windows; sourced by tools/demo.
#
# The demo package is small, so the payload split and the manifest walk are over within
# milliseconds, quicker than a screenshot. The updater has no hook or delay of its own for
# the pictures: its process is paused from outside (SIGSTOP) at the moment its files show
# that a phase is under way, the screen is captured, and the process goes on (SIGCONT), as
# it would after the system had given the processor to another program for a while. A
# paused process draws nothing more, so the picture is what the screen showed then.
# The polling loops below fork nothing, so that they see a file soon after it appears.

# Starts Xvfb on a free display number and sets DISPLAY; the caller stops it with
# stop_virtual_display.
start_virtual_display() {
  local display_file
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  [ -s "$display_file" ] || { echo "Xvfb did not start" >&2; rm -f "$display_file"; return 1; }
  export DISPLAY=":$(head -n1 "$display_file")"
  rm -f "$display_file"
}

stop_virtual_display() {
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
}

# The whole screen into a PNG file.
screenshot() {
  xwd -root -silent | convert xwd:- "png:$1"
}

is_running() { kill -0 "$1" 2>/dev/null; }

# Polls (with no pause: the phases are short) until the command succeeds; fails when the
# process ends first or the time runs out.
poll_until() {
  local process=$1 microseconds=$2
  shift 2
  local deadline=$((${EPOCHREALTIME/./} + microseconds))
  until "$@"; do
    is_running "$process" || return 1
    [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || return 1
  done
}

# Sets `matched` to the number of entries of the folder $1 that match the pattern $2.
count_matches() {
  local matches=()
  shopt -s nullglob
  matches=("$1"/$2)
  shopt -u nullglob
  matched=${#matches[@]}
}

# The split writes chunk files "temp2.cab", "temp3.cab", ... into the work folder
# ("temp1.cab" is the manifest, staged before it).
chunk_file_exists() { [ -e "$work_folder/temp$1.cab" ]; }
chunk_files() {
  count_matches "$work_folder" 'temp[0-9]*.cab'
  chunks=$((matched - 1))
}

# Pauses the updater as each chunk file appears and captures the screen: split-steps/N.png
# was taken while N chunk files existed. split.png is the step halfway through.
capture_split() {
  local chunk=2 chunks time_allowed=60000000 steps=()
  mkdir -p "$screens/split-steps"
  while poll_until "$updater" "$time_allowed" chunk_file_exists "$chunk"; do
    kill -STOP "$updater"
    chunk_files
    screenshot "$screens/split-steps/$chunks.png" || true
    kill -CONT "$updater"
    steps+=("$chunks")
    chunk=$((chunks + 2))
    # Each chunk takes a moment once the first is there; a pause this long means the
    # split is over.
    time_allowed=1000000
  done
  if [ ${#steps[@]} -eq 0 ]; then
    echo "the updater wrote no chunk file" >&2
    return 1
  fi
  local halfway=${steps[$(((${#steps[@]} - 1) / 2))]}
  cp "$screens/split-steps/$halfway.png" "$screens/split.png"
  chunk_files
  echo "paused with $halfway of $chunks chunk files made" >"$screens/split.txt"
  echo "paused with ${steps[*]} of $chunks chunk files made" >"$screens/split-steps/steps.txt"
}

# The backup question stays open until it is answered: once the dialog behind it has had
# its first refresh (at most 500 ms plus a timer period after it was made), capture it.
capture_backup_question() {
  backup_question=$(timeout 60 xdotool search --sync --onlyvisible --name '^Orvane Updater$' | head -n1) ||
    { echo "no backup question appeared" >&2; return 1; }
  sleep 1
  screenshot "$screens/backup-question.png"
}

# Yes, with the keyboard: Enter on the default button.
answer_yes() { xdotool windowfocus "$backup_question" key Return 2>/dev/null || true; }

# Wine keeps a closed box's X window, unmapped: the answer was taken once it is hidden.
backup_question_open() { xdotool search --onlyvisible --name '^Orvane Updater$' >/dev/null; }

# The walk backs up each file it is about to replace, patch or delete into Backup/ (beside
# the update log, Log.txt). It follows the answer within milliseconds, sooner than xdotool
# returns, so a watcher that pauses the updater once half the entries are backed up runs
# before the answer is given. The manifest's entry count is read while it is staged.
backed_up() {
  count_matches "$app/Backup" '*'
  [ -e "$app/Backup/Log.txt" ] && matched=$((matched - 1))
  backups=$matched
}
backed_up_at_least() { backed_up && [ "$backups" -ge "$1" ]; }

watch_walk() {
  local entries=$1 half=$(((${1:-2} + 1) / 2))
  poll_until "$updater" 30000000 backed_up_at_least "$half" || return 1
  kill -STOP "$updater"
  backed_up
  screenshot "$screens/walk.png" || true
  kill -CONT "$updater"
  echo "paused with $backups of $entries entries backed up" >"$screens/walk.txt"
}

answer_yes_and_capture_walk() {
  local entries watcher
  entries=$(sed -n 's/^TotalFiles=\([0-9]*\).*/\1/p' "$work_folder/temp1.cab" | head -n1)
  watch_walk "$entries" &
  watcher=$!
  for _ in 1 2 3; do
    answer_yes
    for _ in $(seq 1 20); do
      backup_question_open || break 2
      sleep 0.1
    done
  done
  if backup_question_open; then
    kill "$watcher" 2>/dev/null || true
    echo "the backup question did not take the answer" >&2
    return 1
  fi
  wait "$watcher" || echo "the walk was not seen (too few backups were made while the updater ran)" >&2
}

# After the walk the worker starts the application and waits half a second before the
# updater ends: the dialog's last refresh shows the count the walk reached. Capture the
# screen until the updater ends and keep the last picture taken while it still ran.
capture_end_of_walk() {
  local frame="$screens/.frame.xwd" kept="$screens/.kept.xwd"
  while is_running "$updater"; do
    xwd -root -silent >"$frame" 2>/dev/null || continue
    is_running "$updater" && mv "$frame" "$kept"
  done
  [ -f "$kept" ] && convert "xwd:$kept" "png:$screens/walk-end.png"
  rm -f "$frame" "$kept"
}
