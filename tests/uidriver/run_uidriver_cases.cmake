# Runs qzuidriver over the probe under Wine, case after case, and compares what it
# recorded, which answers the probe got and the exit code it returned.
#   cmake -DEMULATOR=<command|args> -DDRIVER=<qzuidriver.exe> -DPROBE=<uidriver_probe.exe>
#         -DWORK=<folder> -P run_uidriver_cases.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")
set(failed_cases "")

# The two boxes of the probe, as the terminal user interface prints them: the second
# text keeps its CR LF.
set(question_line "Probe: Do you want it?\n")
set(notice_line "Probe: All done.\r\nNothing more to do.\n")

function(show_text text result)
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${result} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(expect_equal case what actual expected)
  if(NOT actual STREQUAL expected)
    show_text("${actual}" shown_actual)
    show_text("${expected}" shown_expected)
    message(SEND_ERROR "${case}: ${what} is ${shown_actual}, expected ${shown_expected}")
    set(case_failed TRUE PARENT_SCOPE)
  endif()
endfunction()

# A file's bytes as text ("(no file)" when there is none). file(READ) alone drops carriage
# returns, so the file is read as hexadecimal and each byte put back.
function(read_bytes path result)
  if(NOT EXISTS "${path}")
    set(${result} "(no file)" PARENT_SCOPE)
    return()
  endif()
  file(READ "${path}" hex HEX)
  string(REGEX MATCHALL ".." hex_bytes "${hex}")
  set(text "")
  foreach(hex_byte IN LISTS hex_bytes)
    math(EXPR code "0x${hex_byte}")
    string(ASCII ${code} character)
    string(APPEND text "${character}")
  endforeach()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# check_case(NAME [STAY] DRIVER_OPTIONS options... EXIT_CODE code RECORD text [ANSWERS_GOT text])
# STAY: the probe shows nothing and never ends; otherwise it writes its answers into a
# file whose path has a blank, so the argument must reach it whole. A driver that waits
# for a box that never goes away ends with the time-out that every case gets (the last
# --timeout given counts), so a fault shows as a record instead of a hung test.
function(check_case name)
  cmake_parse_arguments(PARSE_ARGV 1 case "STAY" "EXIT_CODE;RECORD;ANSWERS_GOT" "DRIVER_OPTIONS")
  set(folder "${WORK}/${name}")
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  set(answers_file "${folder}/answers got.txt")
  if(case_STAY)
    set(probe_argument --stay)
  else()
    set(probe_argument "${answers_file}")
  endif()
  execute_process(
    COMMAND ${emulator} "${DRIVER}" --record "${folder}/record.txt" --timeout 60
            ${case_DRIVER_OPTIONS}
            -- "${PROBE}" "${probe_argument}"
    RESULT_VARIABLE exit_code OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(case_failed FALSE)
  expect_equal(${name} "the exit code" "${exit_code}" "${case_EXIT_CODE}")
  read_bytes("${folder}/record.txt" record)
  expect_equal(${name} "the record" "${record}" "${case_RECORD}")
  if(NOT case_STAY)
    read_bytes("${answers_file}" answers)
    expect_equal(${name} "the answers the probe got" "${answers}" "${case_ANSWERS_GOT}")
  endif()
  if(case_failed)
    message("${name}: the driver's output:\n${output}")
    set(failed_cases "${failed_cases} ${name}" PARENT_SCOPE)
  endif()
endfunction()

check_case(scripted_answer
  DRIVER_OPTIONS --answers Yes
  EXIT_CODE 7
  RECORD "${question_line}${notice_line}"
  ANSWERS_GOT "Yes\nOK\n")

# Without a script, as the terminal at the end of its input: No to a question, OK otherwise.
check_case(no_script
  EXIT_CODE 7
  RECORD "${question_line}${notice_line}"
  ANSWERS_GOT "No\nOK\n")

# An answer the box has no button for is recorded as an error, and the box gets the
# driver's own answer.
set(ok_to_the_question "qzuidriver: the answer OK does not fit a box with Yes,No, pressed No\n")
set(yes_to_the_notice "qzuidriver: the answer Yes does not fit a box with OK, pressed OK\n")
check_case(answers_that_do_not_fit
  DRIVER_OPTIONS --answers OK,Yes
  EXIT_CODE 7
  RECORD "${question_line}${ok_to_the_question}${notice_line}${yes_to_the_notice}"
  ANSWERS_GOT "No\nOK\n")

check_case(time_out STAY
  DRIVER_OPTIONS --timeout 1
  EXIT_CODE 124
  RECORD "qzuidriver: timed out\n")

if(failed_cases)
  message(FATAL_ERROR "failed cases:${failed_cases}")
endif()
