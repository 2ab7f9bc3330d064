# SPDX-License-Identifier: MIT
# Runs the status cache stand-in's tool as a user does: what it stores (the
# group files themselves), prints and refuses, and its exit status, with
# standard output and standard error compared every time. Called by CTest
# with VAULTLINE (the tool), VERSION, WORK (a scratch folder) and optionally
# EMULATOR.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_command.cmake)

file(REMOVE_RECURSE ${WORK})
set(store ${WORK}/vaultline)
set(CHECK_ENV VAULTLINE_DIR=${store})
set(try "Try 'vaultline --help'.\n")
set(ptz_file "# vaultline group PTZ_POSITION_IS1\n")

# Publishing creates the folder; several keys go into the group in one step.
check_command(set_creates_the_store EXIT 0
              COMMAND ${VAULTLINE} set PTZ_POSITION_IS1 PAN_DEG float 10 TILT_DEG float -5.25
                      ZOOM_NUBLO uint 1500)
check_file(set_stored ${store}/PTZ_POSITION_IS1
           "${ptz_file}float PAN_DEG=10\nfloat TILT_DEG=-5.25\nuint ZOOM_NUBLO=1500\n")
check_command(set_one_more EXIT 0 COMMAND ${VAULTLINE} set "IMAGE TEMPERATURE" CELSIUS int -12)
check_file(set_one_more_stored "${store}/IMAGE TEMPERATURE"
           "# vaultline group IMAGE TEMPERATURE\nint CELSIUS=-12\n")
check_command(set_text_with_blanks EXIT 0
              COMMAND ${VAULTLINE} set FAN_0 "FAN STATUS" text " running = ok \\ \n ")
check_file(set_text_stored ${store}/FAN_0
           "# vaultline group FAN_0\ntext FAN STATUS= running = ok \\\\ \\n \n")
check_command(get_the_group EXIT 0
              STDOUT "float PAN_DEG=10\nfloat TILT_DEG=-5.25\nuint ZOOM_NUBLO=1500\n"
              COMMAND ${VAULTLINE} get PTZ_POSITION_IS1)
check_command(get_keys_in_the_order_asked EXIT 0 STDOUT "1500\n10\n"
              COMMAND ${VAULTLINE} get PTZ_POSITION_IS1 ZOOM_NUBLO PAN_DEG)
check_command(get_a_text_escaped_as_stored EXIT 0 STDOUT " running = ok \\\\ \\n \n"
              COMMAND ${VAULTLINE} get FAN_0 "FAN STATUS")
check_command(set_replaces_in_place EXIT 0 COMMAND ${VAULTLINE} set PTZ_POSITION_IS1 PAN_DEG float -1.5)
check_file(replaced_key_keeps_its_place ${store}/PTZ_POSITION_IS1
           "${ptz_file}float PAN_DEG=-1.5\nfloat TILT_DEG=-5.25\nuint ZOOM_NUBLO=1500\n")
check_command(list_is_sorted EXIT 0 STDOUT "FAN_0\nIMAGE TEMPERATURE\nPTZ_POSITION_IS1\n"
              COMMAND ${VAULTLINE} list)

# Nothing to find: exit 1, and what was found is still printed.
check_command(get_missing_group EXIT 1 STDERR "vaultline: no group 'FAN_9'\n"
              COMMAND ${VAULTLINE} get FAN_9)
check_command(get_missing_key EXIT 1 STDOUT "-1.5\n"
              STDERR "vaultline: group 'PTZ_POSITION_IS1' has no key 'NOPE'\n"
              COMMAND ${VAULTLINE} get PTZ_POSITION_IS1 NOPE PAN_DEG)
check_command(unset_a_key EXIT 0 COMMAND ${VAULTLINE} unset PTZ_POSITION_IS1 TILT_DEG)
check_file(unset_key_is_gone ${store}/PTZ_POSITION_IS1
           "${ptz_file}float PAN_DEG=-1.5\nuint ZOOM_NUBLO=1500\n")
check_command(unset_missing_key EXIT 1
              STDERR "vaultline: group 'PTZ_POSITION_IS1' has no key 'TILT_DEG'\n"
              COMMAND ${VAULTLINE} unset PTZ_POSITION_IS1 TILT_DEG)
check_file(unset_missing_key_changes_nothing ${store}/PTZ_POSITION_IS1
           "${ptz_file}float PAN_DEG=-1.5\nuint ZOOM_NUBLO=1500\n")
check_command(unset_a_group EXIT 0 COMMAND ${VAULTLINE} unset FAN_0)
if(EXISTS ${store}/FAN_0)
  check_failed("unset_a_group: ${store}/FAN_0 is still there")
endif()
check_command(unset_missing_group EXIT 1 STDERR "vaultline: no group 'FAN_0'\n"
              COMMAND ${VAULTLINE} unset FAN_0)
check_command(list_after_unset EXIT 0 STDOUT "IMAGE TEMPERATURE\nPTZ_POSITION_IS1\n"
              COMMAND ${VAULTLINE} list)

# Refused before anything is stored: exit 2.
check_command(bad_type EXIT 2 STDERR "vaultline: not a type (float, int, uint or text): 'double'\n${try}"
              COMMAND ${VAULTLINE} set G K double 1)
foreach(bad "float|abc" "float|1.5x" "float|1e39" "int|1.5" "int|2147483648"
            "int| 5" "uint|-1" "uint|4294967296")
  string(REPLACE "|" ";" bad "${bad}")
  list(GET bad 0 type)
  list(GET bad 1 value)
  check_command("bad_${type}_value_'${value}'" EXIT 2
                STDERR "vaultline: '${value}' is not a value of type ${type}\n"
                COMMAND ${VAULTLINE} set G K ${type} "${value}")
endforeach()
check_command(bad_value_stores_no_other_key EXIT 2
              STDERR "vaultline: 'x' is not a value of type int\n"
              COMMAND ${VAULTLINE} set G A int 1 B int x)
foreach(name "." ".." "a/b" "/G" ".vaultline-G")
  check_command("bad_group_'${name}'" EXIT 2 STDERR "vaultline: not a group name: '${name}'\n${try}"
                COMMAND ${VAULTLINE} set "${name}" K int 1)
endforeach()
check_command(bad_group_on_get EXIT 2 STDERR "vaultline: not a group name: '../G'\n${try}"
              COMMAND ${VAULTLINE} get ../G)
check_command(bad_key EXIT 2
              STDERR "vaultline: not a key (empty, or with = or a line break): 'A=B'\n${try}"
              COMMAND ${VAULTLINE} set G A=B int 1)
check_command(set_needs_triples EXIT 2 STDERR "vaultline: set needs GROUP and KEY TYPE VALUE\n${try}"
              COMMAND ${VAULTLINE} set G K int)
check_command(get_needs_a_group EXIT 2 STDERR "vaultline: get needs GROUP\n${try}"
              COMMAND ${VAULTLINE} get)
check_command(list_takes_nothing EXIT 2 STDERR "vaultline: list takes no arguments\n${try}"
              COMMAND ${VAULTLINE} list G)
check_command(unknown_command EXIT 2 STDERR "vaultline: unknown command: 'frobnicate'\n${try}"
              COMMAND ${VAULTLINE} frobnicate)
check_command(unknown_option EXIT 2 STDERR "vaultline: unknown option '--bogus'\n${try}"
              COMMAND ${VAULTLINE} get --bogus G)
check_command(no_command EXIT 2 STDERR_MATCHES "usage: vaultline set GROUP KEY TYPE VALUE .*"
              COMMAND ${VAULTLINE})
check_command(nothing_stored_by_refused_sets EXIT 0 STDOUT "IMAGE TEMPERATURE\nPTZ_POSITION_IS1\n"
              COMMAND ${VAULTLINE} list)
# A value that starts with "-" is a value, not an option, once the operands began.
check_command(negative_value EXIT 0 COMMAND ${VAULTLINE} set G K float -5 L text -h)
check_file(negative_value_stored ${store}/G "# vaultline group G\nfloat K=-5\ntext L=-h\n")

# Help everywhere, and the version.
foreach(help "--help" "-h" "set;--help" "get;-h" "help")
  check_command("help_${help}" EXIT 0
                STDOUT_MATCHES "usage: vaultline set GROUP KEY TYPE VALUE .*VAULTLINE_DIR.*"
                COMMAND ${VAULTLINE} ${help})
endforeach()
version_text(vaultline version)
check_command(version EXIT 0 STDOUT "${version}" COMMAND ${VAULTLINE} --version)

# A store that cannot be written, and output that cannot: exit 1 with the reason.
file(WRITE ${WORK}/not-a-folder "")
check_command(store_fails EXIT 1
              STDERR "vaultline: cannot store group 'G' in ${WORK}/not-a-folder: Not a directory\n"
              ENV VAULTLINE_DIR=${WORK}/not-a-folder COMMAND ${VAULTLINE} set G K int 1)
check_command(unwritable_output EXIT 1
              STDERR "vaultline: cannot write the output: No space left on device\n"
              OUTPUT /dev/full COMMAND ${VAULTLINE} list)

check_summary("vaultline")
