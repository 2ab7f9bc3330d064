# SPDX-License-Identifier: MIT
# Runs `quillmark sequence` as a person runs it, on a copy of a camera's
# files (--root), and compares exit status, standard output and standard
# error every time; JSON is parsed strictly (json_check.py). Called by CTest
# with TOOL, PYTHON, WORK, SEQUENCE_DIR and MAXIMUM_DIR (the fixed paths of
# this build) and optionally EMULATOR.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_command.cmake)

file(REMOVE_RECURSE ${WORK})
set(root ${WORK}/camera)
set(seq ${root}${SEQUENCE_DIR})
set(max ${root}${MAXIMUM_DIR})
file(MAKE_DIRECTORY ${seq} ${max})
set(try "Try 'quillmark sequence --help'.\n")
set(fails "every run of the event fails (\"Failed to init sequence numbers\")")

# put(PATH CONTENT): the file holds CONTENT, dated 2001-09-09 01:46:40 UTC.
function(put path content)
  file(WRITE ${path} "${content}")
  execute_process(COMMAND touch -h -d @1000000000 ${path} RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "touch cannot date ${path}")
  endif()
endfunction()
function(run_or_fail)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed")
  endif()
endfunction()

# --- list and show: every state, as the next run finds it -------------------------
check_command(list_without_files EXIT 0 STDOUT "no sequence files in ${seq}\n"
              COMMAND ${TOOL} sequence list --root ${root})
check_command(list_without_a_folder EXIT 0
              STDOUT "no sequence files in ${WORK}${SEQUENCE_DIR} (it does not exist yet)\n"
              COMMAND ${TOOL} sequence list --root ${WORK})

put(${seq}door.seq "NUMBER=42")
put(${max}door.maxseq "MAX=100")
put(${seq}gate.seq "NUMBER=7")
put(${max}gate.maxseq "MAX=7")
put(${seq}typo.seq "NUMBER: 5")
put(${seq}empty.seq "")
run_or_fail(mkfifo ${seq}fifo.seq)
run_or_fail(touch -d @1000000000 ${seq}fifo.seq)
put(${seq}.quillmark-0000004242.tmp "NUMBER=3")
string(ASCII 10 newline)
put("${seq}two${newline}lines.seq" "NUMBER=2")
check_command(list EXIT 0
              STDOUT "EVENT             NUMBER     MAXIMUM        NEXT  MODIFIED             STATE
door                  42         100          43  2001-09-09 01:46:40  usable
empty                  -           -           -  2001-09-09 01:46:40  empty
fifo                   -           -           -  2001-09-09 01:46:40  not regular
gate                   7           7           1  2001-09-09 01:46:40  usable, wraps
two\\x0alines           2           -           3  2001-09-09 01:46:40  usable
typo                   -           -           -  2001-09-09 01:46:40  no number: holds \"NUMBER: 5\" (9 bytes)
private file of the store: .quillmark-0000004242.tmp (2001-09-09 01:46:40): left by a store that did not finish
"
              COMMAND ${TOOL} sequence list --root ${root})
check_command(list_json EXIT 0
              JSON "{\"sequence_dir\": \"${seq}\", \"legacy\": null,
                     \"private_files\": [{\"name\": \".quillmark-0000004242.tmp\", \"modified\": \"2001-09-09T01:46:40Z\"}],
                     \"events\": [
  {\"event_id\": \"door\", \"legacy\": false, \"file\": \"${seq}door.seq\", \"state\": \"usable\", \"usable\": true,
   \"reason\": null, \"number\": 42, \"maximum\": 100, \"maximum_from\": \"${max}door.maxseq\",
   \"maximum_note\": null, \"next\": 43, \"wraps\": false, \"modified\": \"2001-09-09T01:46:40Z\", \"size\": null, \"held\": null},
  {\"event_id\": \"empty\", \"legacy\": false, \"file\": \"${seq}empty.seq\", \"state\": \"empty\", \"usable\": false,
   \"reason\": \"an empty file: every run of the event fails (\\\"Failed to init sequence numbers\\\")\",
   \"number\": null, \"maximum\": 0, \"maximum_from\": null, \"maximum_note\": null, \"next\": null, \"wraps\": null,
   \"modified\": \"2001-09-09T01:46:40Z\", \"size\": 0, \"held\": \"\"},
  {\"event_id\": \"fifo\", \"legacy\": false, \"file\": \"${seq}fifo.seq\", \"state\": \"not_regular\", \"usable\": false,
   \"reason\": \"a FIFO: every run of the event fails (\\\"Failed to init sequence numbers\\\")\",
   \"number\": null, \"maximum\": 0, \"maximum_from\": null, \"maximum_note\": null, \"next\": null, \"wraps\": null,
   \"modified\": \"2001-09-09T01:46:40Z\", \"size\": null, \"held\": null},
  {\"event_id\": \"gate\", \"legacy\": false, \"file\": \"${seq}gate.seq\", \"state\": \"usable\", \"usable\": true,
   \"reason\": null, \"number\": 7, \"maximum\": 7, \"maximum_from\": \"${max}gate.maxseq\",
   \"maximum_note\": null, \"next\": 1, \"wraps\": true, \"modified\": \"2001-09-09T01:46:40Z\", \"size\": null, \"held\": null},
  {\"event_id\": \"two\\nlines\", \"legacy\": false, \"file\": \"${seq}two\\nlines.seq\", \"state\": \"usable\", \"usable\": true,
   \"reason\": null, \"number\": 2, \"maximum\": 0, \"maximum_from\": null,
   \"maximum_note\": null, \"next\": 3, \"wraps\": false, \"modified\": \"2001-09-09T01:46:40Z\", \"size\": null, \"held\": null},
  {\"event_id\": \"typo\", \"legacy\": false, \"file\": \"${seq}typo.seq\", \"state\": \"no_number\", \"usable\": false,
   \"reason\": \"a file without a number in the form NUMBER=N: every run of the event fails (\\\"Failed to init sequence numbers\\\")\",
   \"number\": null, \"maximum\": 0, \"maximum_from\": null, \"maximum_note\": null, \"next\": null, \"wraps\": null,
   \"modified\": \"2001-09-09T01:46:40Z\", \"size\": 9, \"held\": \"NUMBER: 5\"}]}"
              COMMAND ${TOOL} sequence list --json --root ${root})
file(REMOVE ${seq}fifo.seq "${seq}two${newline}lines.seq" ${seq}.quillmark-0000004242.tmp)

check_command(show EXIT 0
              STDOUT "event id   gate
file       ${seq}gate.seq
state      usable
number     7 (the next image's)
maximum    7, from ${max}gate.maxseq
next       1 (stored after the next image: the maximum is reached, numbering starts again at 1)
modified   2001-09-09 01:46:40
"
              COMMAND ${TOOL} sequence show gate --root ${root})
check_command(show_unusable EXIT 0
              STDOUT "event id   typo
file       ${seq}typo.seq
state      unusable: a file without a number in the form NUMBER=N: ${fails}
holds      \"NUMBER: 5\" (9 bytes)
number     -
maximum    none
next       -
modified   2001-09-09 01:46:40
"
              COMMAND ${TOOL} sequence show typo --root ${root})
check_command(show_a_new_event EXIT 0
              JSON "{\"event_id\": \"new\", \"legacy\": false, \"file\": \"${seq}new.seq\", \"state\": \"missing\",
                     \"usable\": true, \"reason\": null, \"number\": 1, \"maximum\": 3, \"maximum_from\": \"QUILLMARK_MAXSEQ\",
                     \"maximum_note\": null, \"next\": 2, \"wraps\": false, \"modified\": null, \"size\": null, \"held\": null}"
              ENV QUILLMARK_MAXSEQ=3 COMMAND ${TOOL} sequence show --json new --root ${root})
if(EXISTS ${seq}new.seq)
  check_failed("show_a_new_event: the file was created")
endif()
put(${max}bad.maxseq "MAX = 5")
check_command(show_a_maximum_file_without_a_maximum EXIT 0
              STDOUT_MATCHES ".*\nmaximum    none, from ${max}bad.maxseq \\(it holds no number in the form MAX=N: no limit\\)\n.*"
              COMMAND ${TOOL} sequence show bad --root ${root})

# The legacy file of SEQNUM_FILE, read without the mode change of its constructor.
put(${WORK}/legacy.seq "17\n")
run_or_fail(chmod 0640 ${WORK}/legacy.seq)
file(REMOVE ${seq}typo.seq ${seq}empty.seq ${seq}gate.seq)
check_command(list_with_the_legacy_file EXIT 0
              STDOUT "EVENT            NUMBER     MAXIMUM        NEXT  MODIFIED             STATE
door                 42         100          43  2001-09-09 01:46:40  usable
SEQNUM_FILE          17          17           1  2001-09-09 01:46:40  usable, wraps
"
              ENV SEQNUM_FILE=${WORK}/legacy.seq MAXSEQ=17 COMMAND ${TOOL} sequence list --root ${root})
execute_process(COMMAND stat -c %a ${WORK}/legacy.seq OUTPUT_VARIABLE mode
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT mode STREQUAL "640")
  check_failed("list_with_the_legacy_file: the legacy file's mode became ${mode}")
endif()

# --- set and reset ------------------------------------------------------------------
check_command(set EXIT 0 STDOUT "door: stored 5 (was 42)\n"
              COMMAND ${TOOL} sequence set door 5 --root ${root})
check_file(set_stores_the_number ${seq}door.seq "NUMBER=5")
check_command(set_above_the_maximum EXIT 1
              STDERR "quillmark sequence: door: 101 is above the maximum 100 (from ${max}door.maxseq): the library would store 1 in its place, as a number above the maximum starts again at 1\n"
              COMMAND ${TOOL} sequence set door 101 --root ${root})
check_command(set_the_maximum EXIT 0 STDOUT "door: stored 100 (was 5)\n"
              COMMAND ${TOOL} sequence set door 100 --root ${root})
check_command(dry_run EXIT 0
              STDOUT "door: would store 9 (was 100): ${seq}door.seq would hold \"NUMBER=9\"\n"
              COMMAND ${TOOL} sequence set --dry-run door 9 --root ${root})
check_file(dry_run_stores_nothing ${seq}door.seq "NUMBER=100")
check_command(reset EXIT 0 STDOUT "door: stored 1 (was 100)\n"
              COMMAND ${TOOL} sequence reset door --root ${root})
check_file(reset_stores_1 ${seq}door.seq "NUMBER=1")
check_command(set_a_new_event EXIT 0 STDOUT "front-door: stored 1000 (a new file)\n"
              COMMAND ${TOOL} sequence set front-door 1000 --root ${root})
check_file(set_a_new_event_creates_its_file ${seq}front-door.seq "NUMBER=1000")

put(${seq}typo.seq "NUMBER: 5")
check_command(set_refuses_an_unusable_file EXIT 1
              STDERR "quillmark sequence: typo: ${seq}typo.seq cannot be used, it is a file without a number in the form NUMBER=N, holding \"NUMBER: 5\": ${fails}; --force replaces it\n"
              COMMAND ${TOOL} sequence set typo 6 --root ${root})
check_file(the_unusable_file_is_kept ${seq}typo.seq "NUMBER: 5")
check_command(force_dry_run EXIT 0
              STDOUT "typo: would store 6 in place of a file without a number in the form NUMBER=N, holding \"NUMBER: 5\": ${seq}typo.seq would hold \"NUMBER=6\"\n"
              COMMAND ${TOOL} sequence set typo 6 --force --dry-run --root ${root})
check_command(force EXIT 0
              STDOUT "typo: stored 6 in place of a file without a number in the form NUMBER=N, holding \"NUMBER: 5\"\n"
              COMMAND ${TOOL} sequence set typo 6 --force --root ${root})
check_file(force_replaces_the_file ${seq}typo.seq "NUMBER=6")
file(MAKE_DIRECTORY ${seq}folder.seq)
check_command(a_folder_is_never_replaced EXIT 1
              STDERR "quillmark sequence: folder: ${seq}folder.seq is a folder: it is not replaced, not even with --force\n"
              COMMAND ${TOOL} sequence reset folder --force --root ${root})
# A store that fails says the library's reason, then the tool's.
file(MAKE_DIRECTORY ${WORK}/bare)
check_command(a_store_that_fails EXIT 1
              STDERR_MATCHES "quillmark: [^\n]*${WORK}/bare${SEQUENCE_DIR}door.seq[^\n]*\nquillmark sequence: door: the sequence number could not be stored\n"
              COMMAND ${TOOL} sequence set door 3 --root ${WORK}/bare)

# --- Help and bad usage -----------------------------------------------------------
check_command(help EXIT 0
              STDOUT_MATCHES "usage: quillmark sequence list \\[--json\\] \\[--root DIR\\]\n.*  --force .*  --dry-run .*\n"
              COMMAND ${TOOL} sequence --help)
check_usage_errors(PROGRAM "quillmark sequence" COMMAND ${TOOL} sequence CASES
        "|expected list, show, set or reset"
        "frob|unknown action: 'frob'"
        "list door|list takes no EVENT_ID"
        "show|show needs one EVENT_ID"
        "set door|set needs an EVENT_ID and a number N"
        "reset|reset needs one EVENT_ID"
        "set door 5x|N needs a number from 0 to 4294967295: '5x'"
        "set door 4294967296|N needs a number from 0 to 4294967295: '4294967296'"
        "set ../door 5|EVENT_ID names a file in the sequence folder: it must not hold \"/\" nor be \".\" or \"..\": '../door'"
        "show ..|EVENT_ID names a file in the sequence folder: it must not hold \"/\" nor be \".\" or \"..\": '..'"
        "set --json door 5|--json belongs to list and show"
        "list --force|--force and --dry-run belong to set and reset"
        "show door --dry-run|--force and --dry-run belong to set and reset"
        "list --root ${WORK}/legacy.seq|--root needs a folder: '${WORK}/legacy.seq'")

check_summary("quillmark sequence")
