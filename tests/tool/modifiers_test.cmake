# Runs `quillmark modifiers` as an integrator does: first on a camera with no
# sensor data driver, no lens name and no fan status, then with the driver's
# sysfs attributes in the configured folder and a lens name and a first fan
# in the status cache. Called by CTest with TOOL, VAULTLINE (the status cache
# stand-in's tool), WORK (a scratch folder), SYSFS_DIR (the build's sysfs
# folder setting), BUILD_DIR and optionally EMULATOR.
cmake_minimum_required(VERSION 3.25)

# Failures are counted in a global property, so that helpers may fail too.
set_property(GLOBAL PROPERTY failures 0)
function(fail message)
  message(STATUS "FAIL ${message}")
  get_property(n GLOBAL PROPERTY failures)
  math(EXPR n "${n} + 1")
  set_property(GLOBAL PROPERTY failures ${n})
endfunction()

# run(OUT EXIT ARGS...): runs the tool with the test's status cache folder.
function(run out exit)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env VAULTLINE_DIR=${WORK}/vaultline ${EMULATOR} ${TOOL} ${ARGN}
    RESULT_VARIABLE code OUTPUT_VARIABLE text ERROR_VARIABLE err)
  set(${out} "${text}" PARENT_SCOPE)
  set(${exit} "${code}" PARENT_SCOPE)
endfunction()

# json_codes(OUT JSON): the codes of the JSON listing, in order, checking
# that it parses and holds the fields a user interface reads.
function(json_codes out json)
  set(codes "")
  set(undescribed "")
  string(JSON groups ERROR_VARIABLE bad GET "${json}" groups)
  if(bad)
    set(${out} "unparsable: ${bad}" PARENT_SCOPE)
    return()
  endif()
  string(JSON group_count LENGTH "${groups}")
  math(EXPR last_group "${group_count} - 1")
  foreach(g RANGE ${last_group})
    string(JSON entries GET "${groups}" ${g} codes)
    string(JSON n LENGTH "${entries}")
    math(EXPR last "${n} - 1")
    foreach(i RANGE ${last})
      string(JSON code GET "${entries}" ${i} code)
      string(JSON state GET "${entries}" ${i} state)
      string(JSON shows GET "${entries}" ${i} shows)
      if(shows STREQUAL "")
        list(APPEND undescribed "${code}")
      endif()
      if(state STREQUAL "offered")
        list(APPEND codes "${code}")
      else()
        list(APPEND codes "${code}(${state})")
      endif()
    endforeach()
  endforeach()
  set(${out} "${codes}" PARENT_SCOPE)
  set(undescribed "${undescribed}" PARENT_SCOPE)
endfunction()

function(expect_codes name json count)
  json_codes(codes "${json}")
  list(LENGTH codes n)
  if(NOT n EQUAL count)
    fail("${name}: ${n} codes, want ${count}: ${codes}")
  else()
    message(STATUS "ok   ${name}: ${n} codes")
  endif()
  if(undescribed)
    fail("${name}: no description for ${undescribed}")
  endif()
  set(codes "${codes}" PARENT_SCOPE)
endfunction()

# The sysfs folder is created and removed here: it must be the build's own.
cmake_path(IS_PREFIX BUILD_DIR "${SYSFS_DIR}" NORMALIZE in_build)
if(NOT in_build)
  message(FATAL_ERROR "the sysfs folder ${SYSFS_DIR} is outside the build tree ${BUILD_DIR}: "
                      "configure QUILLMARK_METERBANK_SYSFS_DIR into the build's test root")
endif()
file(REMOVE_RECURSE ${WORK} ${SYSFS_DIR})
file(MAKE_DIRECTORY ${WORK}/vaultline)

# This machine: no driver, no lens name, no fan status.
run(json code modifiers --json)
if(NOT code EQUAL 0)
  fail("modifiers --json exit ${code}")
endif()
expect_codes(nothing_present "${json}" 71)
foreach(absent "#U" "#av" "#hh" "#lv" "#ln" "#JC" "#op")
  if("${absent}" IN_LIST codes)
    fail("${absent} listed with nothing present")
  endif()
endforeach()

run(text code modifiers)
if(NOT text MATCHES "^71 codes this camera can serve now"
   OR NOT text MATCHES "\n   #TC<n> +[^\n]*temperature"
   OR text MATCHES "#av|#JC")
  fail("modifiers text:\n${text}")
endif()

run(json code modifiers --all --json)
expect_codes(all_rows "${json}" 90)
foreach(marked "#av(not on this camera)" "#U(not on this camera)" "#JC(withheld)"
        "#or(withheld)" "%X" "%%")
  if(NOT "${marked}" IN_LIST codes)
    fail("--all does not show ${marked}: ${codes}")
  endif()
endforeach()

run(text code modifiers --all)
if(NOT text MATCHES "\n   #JF +[^\n]*\\[withheld\\]\n")
  fail("modifiers --all text does not mark #JF withheld:\n${text}")
endif()

# Everything present.
file(MAKE_DIRECTORY ${SYSFS_DIR})
foreach(attribute sensor_data sensor_data_limits optics)
  file(WRITE ${SYSFS_DIR}${attribute} "")
endforeach()
foreach(value "LENS;INFO;text;Zoom 3-9mm" "FAN_0;FAN STATUS;text;running")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env VAULTLINE_DIR=${WORK}/vaultline ${EMULATOR}
                          ${VAULTLINE} set ${value} RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    fail("vaultline set ${value}: exit ${code}")
  endif()
endforeach()
run(json code modifiers --json)
expect_codes(everything_present "${json}" 86)
foreach(present "#U" "#av" "#hh" "#lv" "#ln")
  if(NOT "${present}" IN_LIST codes)
    fail("${present} missing with everything present")
  endif()
endforeach()
foreach(withheld "#JC" "#JF" "#op" "#or")
  if("${withheld}" IN_LIST codes)
    fail("${withheld} listed")
  endif()
endforeach()

run(text code modifiers --bogus)
if(NOT code EQUAL 2)
  fail("unknown argument: exit ${code}, want 2")
endif()

file(REMOVE_RECURSE ${SYSFS_DIR})
get_property(failures GLOBAL PROPERTY failures)
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} modifiers check(s) failed")
endif()
