# SPDX-License-Identifier: MIT
# Runs `quillmark expand` as a user does and compares exit status, standard
# output and standard error every time. Called by CTest with TOOL, VAULTLINE
# (the status cache stand-in's tool), PYTHON, VERSION (the project's),
# POINTER_SIZE, WORK (a scratch folder), SEQUENCE_DIR, MAXIMUM_DIR and LIST
# (the fixed paths of this build) and optionally EMULATOR.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_command.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK} ${SEQUENCE_DIR})
set(CHECK_ENV VAULTLINE_DIR=${WORK}/vaultline)
set(try "Try 'quillmark expand --help'.\n")
set(no_context "quillmark: Failed to init sequence numbers\nquillmark expand: no naming context could be made\n")

# --- Names, capture times and the context ------------------------------------
check_command(readme_example EXIT 0 STDOUT "Front_20090213_233130_25_00001.jpg\n"
              COMMAND ${TOOL} expand --event Front --time 1234567890:250000 "#e_%Y%m%d_%H%M%S_%f_#s.jpg")
check_command(time_from_file_name EXIT 0 STDOUT "2009 25 /x/1234567890:250000.jpg\n"
              COMMAND ${TOOL} expand --event E --file /x/1234567890:250000.jpg "%Y %f #f")
check_command(passthrough EXIT 0 STDOUT "#e-00001\n"
              COMMAND ${TOOL} expand --event Front --time 0 --passthrough e "#e-#s")
check_command(options_after_the_template_and_joined_values EXIT 0 STDOUT "Front-00001\n"
              COMMAND ${TOOL} expand "#e-#s" --time=0 --event=Front)
check_command(environment_context EXIT 0 STDOUT "Legacy\n"
              ENV EVENTNAME=Legacy COMMAND ${TOOL} expand --time 0 "#e")
check_command(empty_name_is_no_failure EXIT 0 STDOUT "\n" COMMAND ${TOOL} expand --time 0 "#e")
# A buffer of 0 bytes holds no name at all, not even an empty one (#w). An
# empty text is no empty name when the first piece did not fit, even where a
# buffer twice the size would still leave the name unconverted (#S%4104Y:
# 4114 characters; %12#Sd: a width of 120000000001).
foreach(case "4|Fr#e|Fr" "0|Fr#e|" "0|#w|" "9|#S%4104Y|" "2|%12#Sd|")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 size)
  list(GET case 1 template)
  list(GET case 2 shown)
  check_command("does_not_fit_in_${size}_bytes_'${template}'" EXIT 1 STDOUT "${shown}\n"
                STDERR "quillmark expand: the name does not fit in ${size} bytes\n"
                COMMAND ${TOOL} expand --event Front --time 0 --size ${size} "${template}")
endforeach()
check_command(does_not_fit_as_json EXIT 1
              JSON_LINES [=[[{"name": "", "result": 0, "fits": false, "size": 9, "sequence_number": 1}]]=]
              STDERR "quillmark expand: the name does not fit in 9 bytes\n"
              COMMAND ${TOOL} expand --json --event E --time 0 --size 9 "#S%4104Y")
# Seconds that the C library cannot convert, or that a 32-bit time_t (the
# camera's) cannot hold: the same failure on every build.
foreach(seconds -9223372036854775808 9223372036854775807)
  check_command(capture_time_without_local_time_${seconds} EXIT 1
                STDERR "quillmark expand: the capture time cannot be converted to local time\n"
                COMMAND ${TOOL} expand --event E --time ${seconds} "#e")
endforeach()
if(POINTER_SIZE EQUAL 8)  # the camera's sscanf reads the name's seconds as 32 bits
  check_command(file_time_without_local_time EXIT 1
                STDERR "quillmark expand: the capture time cannot be converted to local time\n"
                COMMAND ${TOOL} expand --event E --file /x/-9223372036854775808:0.jpg "#e")
else()
  check_command(capture_time_beyond_32_bits EXIT 1
                STDERR "quillmark expand: the capture time cannot be converted to local time\n"
                COMMAND ${TOOL} expand --event E --time 4294967296 "#e")
endif()

# --- The caller's values -----------------------------------------------------
# A value too small for a double's normal range is still a number (1e-310).
foreach(case
        "--value-c|42|[#c]|[ 42]"
        "--value-c|4294967295|[#c]|[429]"
        "--value-F|4096|[#F]|[    4]"
        "--value-r|3.14159|[#r][#R]|[ 3.14][ 3]"
        "--value-r|1e12|[#r][#R]|[10000][214]"
        "--value-r|nan|[#r][#R]|[  nan][ 0]"
        "--value-r|1e-310|[#r][#R]|[ 0.00][ 0]"
        "--value-b|2097152|[#b][#B]|[  2048][ 2.00]")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 option)
  list(GET case 1 value)
  list(GET case 2 template)
  list(GET case 3 shown)
  check_command("caller_value_${option}_${value}" EXIT 0 STDOUT "${shown}\n"
                COMMAND ${TOOL} expand --event E --time 0 ${option} ${value} "${template}")
endforeach()
check_command(caller_values_with_the_environment_context EXIT 0 STDOUT "Legacy [  7]\n"
              ENV EVENTNAME=Legacy COMMAND ${TOOL} expand --time 0 --value-c 7 "#e [#c]")

# --- The camera's 32-bit conversion of #T and #U numbers ------------------------
# A number beyond 32 bits reads as 4294967295 (sensor and fan 4294967294), and
# as many characters are consumed as it has digits, on every build.
file(MAKE_DIRECTORY ${WORK}/vaultline)
file(WRITE ${WORK}/vaultline/TEMPERATURE_4294967294 "float CELSIUS=7.5\nfloat FAHRENHEIT=45.5\n")
file(WRITE ${WORK}/vaultline/FAN_4294967294 "text FAN STATUS=max\n")
file(WRITE ${WORK}/vaultline/FAN_0 "text FAN STATUS=one\n")
check_command(numbers_saturate_at_32_bits EXIT 0 STDOUT "7.5 x|7.5 9x|maxx|max5|one1|7.5 \n"
              COMMAND ${TOOL} expand --event E --time 0
                      "#TC4294967296x|#TC99999999999x|#U4294967297x|#U 4294967295|#U01|#TC-1x")
# So is a video source from the environment (the options refuse one beyond 32 bits).
check_command(environment_video_source_saturates_at_32_bits EXIT 0 STDOUT "?? ??\n"
              ENV QUILLMARK_EVENTNAME=E QUILLMARK_VIDEOSOURCE=4294967296
              COMMAND ${TOOL} expand --time 0 "#V #V")

# --- Sequence numbers: a preview changes no file; --store names as an action program ---
set(id tooltest)
set(seq ${SEQUENCE_DIR}${id}.seq)
# old_file(PATH CONTENT): the file holds CONTENT, dated 2001-09-09;
# check_untouched(NAME PATH CONTENT): it still does, and was not written.
function(old_file path content)
  file(WRITE ${path} "${content}")
  execute_process(COMMAND touch -d @1000000000 ${path} RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "touch cannot date ${path}")
  endif()
endfunction()
function(check_untouched name path content)
  file(TIMESTAMP ${path} stamp "%s" UTC)
  if(NOT stamp STREQUAL "1000000000")
    check_failed("${name}: ${path} was written (dated ${stamp})")
  endif()
  check_file(${name} ${path} "${content}")
endfunction()

old_file(${seq} "NUMBER=4")
check_command(preview_count EXIT 0 STDOUT "00004\n00005\n00006\n"
              COMMAND ${TOOL} expand --event E --event-id ${id} --time 0 --count 3 "#s")
check_untouched(preview_count_leaves_the_file ${seq} "NUMBER=4")
check_command(no_store_is_the_default EXIT 0 STDOUT "00004\n00005\n"
              COMMAND ${TOOL} expand --event E --event-id ${id} --time 0 --count 2 --no-store "#s")
check_untouched(no_store_leaves_the_file ${seq} "NUMBER=4")
check_command(store_after_the_last_name EXIT 0 STDOUT "00004\n00005\n00006\n"
              COMMAND ${TOOL} expand --event E --event-id ${id} --time 0 --count 3 --store "#s")
check_file(stored_the_next_number ${seq} "NUMBER=7")
check_command(last_of_store_and_no_store_counts EXIT 0 STDOUT "00007\n"
              COMMAND ${TOOL} expand --event E --event-id ${id} --time 0 --store --no-store "#s")
check_file(no_store_after_store ${seq} "NUMBER=7")
check_command(json_per_name EXIT 0
              JSON_LINES [=[[{"name": "E-00007", "result": 7, "fits": true, "size": 256, "sequence_number": 7},
                             {"name": "E-00008", "result": 7, "fits": true, "size": 256, "sequence_number": 8}]]=]
              COMMAND ${TOOL} expand --event E --event-id ${id} --time 0 --count 2 --json "#e-#s")
old_file(${seq} "NUMBER=9")
check_command(unwritable_output_stores_nothing EXIT 1
              STDERR "quillmark expand: cannot write the output: No space left on device\n"
              OUTPUT /dev/full
              COMMAND ${TOOL} expand --event E --event-id ${id} --time 0 --store "#s")
check_untouched(unwritable_output_leaves_the_file ${seq} "NUMBER=9")
file(REMOVE ${seq})
check_command(preview_of_a_new_event EXIT 0 STDOUT "00001\n"
              COMMAND ${TOOL} expand --event E --event-id ${id} --time 0 "#s")
if(EXISTS ${seq})
  check_failed("preview_of_a_new_event: the sequence file was created")
endif()
check_command(store_creates_the_file EXIT 0 STDOUT "00001\n"
              COMMAND ${TOOL} expand --event E --event-id ${id} --time 0 --store "#s")
check_file(store_creates_the_file ${seq} "NUMBER=2")
# The library's own message is shown on standard error, then the tool's.
file(WRITE ${seq} "42")
check_command(unusable_sequence_file EXIT 1 STDERR "${no_context}"
              COMMAND ${TOOL} expand --event E --event-id ${id} --time 0 "#s")
check_file(unusable_sequence_file_kept ${seq} "42")
check_command(refused_event_id EXIT 1 STDERR "${no_context}"
              COMMAND ${TOOL} expand --event E --event-id ../x --time 0 "#s")
file(REMOVE ${seq})

# --- --root: a copy of a camera's files ----------------------------------------
set(root ${WORK}/camera)
file(MAKE_DIRECTORY ${root}${SEQUENCE_DIR} ${root}${MAXIMUM_DIR})
get_filename_component(list_dir ${root}${LIST} DIRECTORY)
file(MAKE_DIRECTORY ${list_dir})
file(WRITE ${root}${LIST} "[EVENT_DESCRIPTIONS]\npreset = Preset %s on source %u\n")
old_file(${root}${SEQUENCE_DIR}door.seq "NUMBER=7")
old_file(${root}${MAXIMUM_DIR}door.maxseq "MAX=7")
check_command(root_reads_the_copy EXIT 0
              STDOUT "Preset Gate on source 2 00007\nPreset Gate on source 2 00001\n"
              COMMAND ${TOOL} expand --root ${WORK}/camera/ --event Door --event-id door
                      --trigger P1:2/ --ptz-preset Gate --video-source 2 --time 0 --count 2 "#E #s")
check_untouched(root_preview_leaves_the_sequence_file ${root}${SEQUENCE_DIR}door.seq "NUMBER=7")
check_untouched(root_preview_leaves_the_maximum_file ${root}${MAXIMUM_DIR}door.maxseq "MAX=7")
check_command(root_store EXIT 0 STDOUT "00007\n"
              COMMAND ${TOOL} expand --root ${root} --event Door --event-id door --time 0 --store "#s")
check_file(root_store_writes_the_copy ${root}${SEQUENCE_DIR}door.seq "NUMBER=1")
check_untouched(root_store_leaves_the_maximum_file ${root}${MAXIMUM_DIR}door.maxseq "MAX=7")
if(EXISTS ${seq} OR EXISTS ${SEQUENCE_DIR}door.seq)
  check_failed("root_store: a file of the build's own sequence folder was written")
endif()
# A store that fails is a failure, with the library's reason.
file(MAKE_DIRECTORY ${WORK}/bare)
check_command(root_store_without_a_sequence_folder EXIT 1 STDOUT "00001\n"
              STDERR "quillmark: failed to open ${WORK}/bare${SEQUENCE_DIR}door.seq for writing: No such file or directory\nquillmark expand: the sequence number could not be stored\n"
              COMMAND ${TOOL} expand --root ${WORK}/bare --event Door --event-id door --time 0 --store "#s")

# --- One template from standard input --------------------------------------------
file(WRITE ${WORK}/template "#e_%Y\n")
check_command(template_from_stdin EXIT 0 STDOUT "E_1970\n" INPUT ${WORK}/template
              COMMAND ${TOOL} expand --event E --time 0 -)
string(REPEAT "a" 65536 longest)
file(WRITE ${WORK}/template "${longest}")
check_command(longest_template_from_stdin EXIT 0 STDOUT "${longest}\n" INPUT ${WORK}/template
              COMMAND ${TOOL} expand --event E --time 0 --size 70000 -)
file(APPEND ${WORK}/template "a")
check_command(too_long_template_from_stdin EXIT 2
              STDERR "quillmark expand: the template on standard input is longer than 65536 bytes\n${try}"
              INPUT ${WORK}/template COMMAND ${TOOL} expand --event E --time 0 -)
execute_process(COMMAND printf "#e\\000x" OUTPUT_FILE ${WORK}/template)  # CMake holds no NUL
check_command(template_from_stdin_with_a_nul EXIT 2
              STDERR "quillmark expand: the template on standard input holds a NUL byte\n${try}"
              INPUT ${WORK}/template COMMAND ${TOOL} expand --event E --time 0 -)

# --- JSON for any bytes ------------------------------------------------------------
string(ASCII 255 invalid)
check_command(json_ascii_and_not_fitting EXIT 1
              JSON_LINES [=[[{"name": "Fr", "result": 0, "fits": false, "size": 4, "sequence_number": 1}]]=]
              STDERR "quillmark expand: the name does not fit in 4 bytes\n"
              COMMAND ${TOOL} expand --event Front --time 0 --size 4 --json "Fr#e")
check_command(json_utf8 EXIT 0
              JSON_LINES [=[[{"name": "Kamera_\u00c4\u20ac_Gate \"1\"", "result": 21, "fits": true, "size": 256, "sequence_number": 1}]]=]
              COMMAND ${TOOL} expand --event "Gate \"1\"" --time 0 --json "Kamera_Ä€_#e")
# Not UTF-8, byte by byte: an overlong form, a surrogate, a code above
# U+10FFFF, a sequence cut short; then a four-byte character that is.
string(ASCII 192 175 237 160 128 244 144 128 128 226 130 240 159 152 128 malformed)
check_command(json_malformed_utf8 EXIT 0
              JSON_LINES [=[[{"name": "\u00c0\u00af\u00ed\u00a0\u0080\u00f4\u0090\u0080\u0080\u00e2\u0082\ud83d\ude00",
                              "result": 15, "fits": true, "size": 256, "sequence_number": 1}]]=]
              COMMAND ${TOOL} expand --event "${malformed}" --time 0 --json "#e")
check_command(json_invalid_bytes EXIT 0
              JSON_LINES [=[[{"name": "a\u00ffb\u0009", "result": 4, "fits": true, "size": 256, "sequence_number": 1}]]=]
              COMMAND ${TOOL} expand --event "${invalid}" --time 0 --json "a#eb\t")

# --- Help, version and bad usage ------------------------------------------------------
version_text(quillmark version)
check_command(version EXIT 0 STDOUT "${version}" COMMAND ${TOOL} --version)
check_command(expand_version EXIT 0 STDOUT "${version}" COMMAND ${TOOL} expand --version)
foreach(help -h --help)
  check_command(expand_help_${help} EXIT 0
                STDOUT_MATCHES "usage: quillmark expand \\[options\\] TEMPLATE\n.*  --value-c N .*  --count N .*  --store .*  --root DIR .*\nCodes \\(%<c>: any strftime conversion c\\):\n  %<c>   any strftime.*  #s .*\n"
                COMMAND ${TOOL} expand ${help})
  check_command(quillmark_help_${help} EXIT 0 STDOUT_MATCHES "usage: quillmark COMMAND .*"
                COMMAND ${TOOL} ${help})
endforeach()
check_usage_errors(PROGRAM "quillmark expand" COMMAND ${TOOL} expand CASES
        "--bogus x|unknown option '--bogus'"
        "--v 1 x|ambiguous option '--v' (--video-source, --value-c, --value-F, --value-r, --value-b, --version)"
        "x --size|option '--size' needs a value"
        "--json=yes x|option '--json' takes no value"
        "--size lots x|--size needs a number from 0 to 1048576: 'lots'"
        "--count 0 x|--count needs a number from 1 to 1000000: '0'"
        "--time 12:xx x|--time needs SECONDS[:MICROSECONDS]: '12:xx'"
        "--time 9223372036854775808 x|--time needs SECONDS[:MICROSECONDS]: '9223372036854775808'"
        "--event E --video-source abc x|--video-source needs a number from 0 to 4294967295: 'abc'"
        "--value-c -1 x|--value-c needs a number from 0 to 4294967295: '-1'"
        "--value-F 4294967296 x|--value-F needs a number from 0 to 4294967295: '4294967296'"
        "--value-b 1.5 x|--value-b needs a number from 0 to 4294967295: '1.5'"
        "--value-r 1x x|--value-r needs a real number: '1x'"
        "--value-r 1e999 x|--value-r needs a real number: '1e999'"
        "--event E|expected exactly one TEMPLATE"
        "x y|expected exactly one TEMPLATE"
        "--trigger T x|--event is required with the other context options"
        "--file f --time 0 x|--file and --time exclude each other"
        "--file f --passthrough e x|--passthrough cannot be used with --file"
        "--root ${WORK}/template x|--root needs a folder: '${WORK}/template'"
        "--root= x|--root needs a folder: ''")
check_command(unknown_command EXIT 2
              STDERR "quillmark: unknown command: 'frobnicate'\nTry 'quillmark --help'.\n"
              COMMAND ${TOOL} frobnicate)
check_command(no_command EXIT 2 STDOUT "" STDERR_MATCHES "usage: quillmark COMMAND .*"
              COMMAND ${TOOL})

check_summary("quillmark expand")
