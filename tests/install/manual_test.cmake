# SPDX-License-Identifier: MIT
# The manual pages: mandoc -T lint reports no warning for any of them, each
# names the project and its version as its operating system (.Os: the
# footer), every command and option that a tool's own --help output names
# appears in its page, and the options of each `quillmark COMMAND --help` in
# that command's own section (so the test follows the tool as options are
# added), and every row of the README's code table stands in the template
# page in the same words. (The examples are run by manual_examples.)
# Called by CTest with MANDOC, SOURCE_DIR, VERSION, QUILLMARK and VAULTLINE
# (the built tools) and EMULATOR.
cmake_minimum_required(VERSION 3.25)

set(man ${SOURCE_DIR}/man)

function(fail text)
  message(STATUS "FAIL ${text}")
  string(REPLACE ";" "\\;" text "${text}")  # one failure, one list element
  set_property(GLOBAL APPEND PROPERTY failures "${text}")
endfunction()

foreach(page quillmark.1 vaultline.1 quillmark-template.7)
  execute_process(COMMAND ${MANDOC} -T lint -W warning ${man}/${page}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(code EQUAL 0)
    message(STATUS "ok   mandoc -T lint ${page}")
  else()
    fail("mandoc -T lint ${page} (exit ${code}):\n${out}${err}")
  endif()
endforeach()

# rendered(PAGE OUT): the page as text, without the overstrike of bold and
# underlined characters.
function(rendered page out)
  execute_process(COMMAND ${MANDOC} -T ascii ${man}/${page} RESULT_VARIABLE code
                  OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "mandoc -T ascii ${page} failed: ${err}")
  endif()
  string(ASCII 8 backspace)
  string(REGEX REPLACE ".${backspace}" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The footer gives the operating system of .Os: the project and its version,
# never the system that renders the page.
foreach(page quillmark.1 vaultline.1 quillmark-template.7)
  rendered(${page} text)
  string(REGEX MATCH "[^\n]+\n*$" footer "${text}")
  if(footer MATCHES "^libquillmark ${VERSION} ")
    message(STATUS "ok   ${page}: .Os libquillmark ${VERSION}")
  else()
    string(STRIP "${footer}" footer)
    fail("${page}: the footer is '${footer}', want it to start with 'libquillmark ${VERSION}' (.Os)")
  endif()
endforeach()

# section(TEXT TITLE OUT): the body of the subsection TITLE (.Ss) of the
# rendered TEXT: the indented and empty lines below its heading, up to the
# next heading; empty when there is none.
function(section text title out)
  set(${out} "" PARENT_SCOPE)
  string(FIND "${text}" "\n   ${title}\n" at)
  if(at EQUAL -1)
    return()
  endif()
  string(LENGTH "\n   ${title}\n" skip)
  math(EXPR at "${at} + ${skip}")
  string(SUBSTRING "${text}" ${at} -1 rest)
  string(REGEX MATCH "^((    [^\n]*)?\n)*" body "${rest}")
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

# help(OUT ARGS...): what the tool prints for ARGS (ending in --help);
# OUT_OK is true when it exits 0.
function(help out)
  execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE text
                  ERROR_VARIABLE err)
  set(${out} "${text}" PARENT_SCOPE)
  if(code EQUAL 0)
    set(${out}_OK ON PARENT_SCOPE)
  else()
    set(${out}_OK OFF PARENT_SCOPE)
  endif()
endfunction()

# options_of(TEXT OUT): the long options (--name) anywhere in TEXT and the
# short ones (-x) where an option list or a synopsis names them.
function(options_of text out)
  string(REGEX MATCHALL "--[A-Za-z][A-Za-z0-9-]*" long "${text}")
  # (MATCHALL matches ^ again at the start of the rest: no ^ in these.)
  string(REGEX MATCHALL "[\n \\[|,]-[A-Za-z]([] ,|=\n]|$)" short "\n${text}")
  list(TRANSFORM short REPLACE "^[^-]*(-[A-Za-z]).*$" "\\1")
  set(all ${long} ${short})
  list(REMOVE_DUPLICATES all)
  set(${out} "${all}" PARENT_SCOPE)
endfunction()

# in_page(TEXT WORD): WORD stands in TEXT as a word of its own.
function(in_page text word result)
  if(text MATCHES "(^|[^A-Za-z0-9-])${word}([^A-Za-z0-9-]|$)")
    set(${result} ON PARENT_SCOPE)
  else()
    set(${result} OFF PARENT_SCOPE)
  endif()
endfunction()

# absent_options(TEXT OPTIONS OUT): the options of OPTIONS that TEXT lacks.
function(absent_options text options out)
  set(absent "")
  foreach(option IN LISTS options)
    in_page("${text}" ${option} found)
    if(NOT found)
      list(APPEND absent ${option})
    endif()
  endforeach()
  set(${out} "${absent}" PARENT_SCOPE)
endfunction()

# command_section(TEXT TITLE OPTIONS): every option of OPTIONS stands in the
# page's section TITLE ("quillmark check"), where the command is described.
function(command_section text title options)
  section("${text}" "${title}" body)
  if(body STREQUAL "")
    fail("the page has no section '${title}'")
    return()
  endif()
  absent_options("${body}" "${options}" absent)
  if(absent)
    list(JOIN absent " " absent)
    fail("the section '${title}' lacks options that '${title} --help' names: ${absent}")
  endif()
endfunction()

# covers(TOOL PAGE NAME PER_COMMAND_HELP): the commands that `TOOL --help`
# lists (lines "  command ..."), and the options of it and of each
# `TOOL COMMAND --help`, all stand in PAGE. With PER_COMMAND_HELP every
# command must answer --help, and its options stand in its own section.
function(covers tool page name per_command)
  rendered(${page} text)
  help(top ${tool} --help)
  if(NOT top_OK)
    fail("${name} --help fails")
    return()
  endif()
  string(REGEX MATCHALL "\n  [a-z][a-z-]*( |\n)" commands "\n${top}")
  list(TRANSFORM commands STRIP)
  list(REMOVE_DUPLICATES commands)
  if(NOT commands)
    fail("${name} --help lists no command")
  endif()
  options_of("${top}" options)
  foreach(command IN LISTS commands)
    in_page("${text}" ${command} found)
    if(NOT found)
      fail("${page}: command ${command} is missing")
    endif()
    help(sub ${tool} ${command} --help)
    if(sub_OK)
      options_of("${sub}" more)
      list(APPEND options ${more})
      if(per_command)
        command_section("${text}" "${name} ${command}" "${more}")
      endif()
    elseif(per_command)
      fail("${name} ${command} --help fails")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES options)
  list(LENGTH options count)
  if(count EQUAL 0 AND per_command)
    fail("${name}: no option found in its --help output")
  endif()
  absent_options("${text}" "${options}" missing)
  if(missing)
    list(JOIN missing " " missing)
    fail("${page} lacks options that ${name} accepts: ${missing}")
  else()
    list(JOIN commands " " commands)
    message(STATUS "ok   ${page}: commands ${commands} and ${count} options")
  endif()
endfunction()

covers(${QUILLMARK} quillmark.1 quillmark ON)
covers(${VAULTLINE} vaultline.1 vaultline OFF)

# The template page gives every row of the README's code table in the
# README's words: "CODE Shows; for example EXAMPLE.", with `x` as ‘x’ (the
# page renders \(oq and \(cq so) and <c> as c. ";" stands for itself in
# the rows, so the list of rows separates them by "\n".
file(READ ${SOURCE_DIR}/README.md readme)
string(REGEX REPLACE "^.*\n## Template codes\n" "" table "${readme}")
string(FIND "${table}" "\n## " end)
string(SUBSTRING "${table}" 0 ${end} table)
string(REPLACE ";" "<semicolon>" table "${table}")
string(REGEX MATCHALL "\n\\| `[^`]+` \\|[^\n]*" rows "${table}")
list(LENGTH rows count)
if(count LESS 10)
  fail("README.md: the code table gives ${count} codes")
endif()
execute_process(COMMAND ${MANDOC} -T utf8 -O width=1000 ${man}/quillmark-template.7
                RESULT_VARIABLE code OUTPUT_VARIABLE text ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "mandoc -T utf8 quillmark-template.7 failed: ${err}")
endif()
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" text "${text}")
# "\ " in the page is a no-break space (UTF-8 C2 A0) in the rendered text.
string(ASCII 194 160 no_break_space)
string(REPLACE "${no_break_space}" " " text "${text}")
string(REGEX REPLACE "[ \n]+" " " text "${text}")
string(REPLACE ";" "<semicolon>" text "${text}")
set(missing "")
foreach(row IN LISTS rows)
  if(NOT row MATCHES "^\n\\| `([^`]+)` \\| (.*) \\|(.*)\\|$")
    fail("README.md: a row of the code table that is not CODE | SHOWS | EXAMPLE: ${row}")
    continue()
  endif()
  set(code "${CMAKE_MATCH_1}")
  set(shows "${CMAKE_MATCH_2}")
  string(STRIP "${CMAKE_MATCH_3}" example)
  string(REGEX REPLACE "[<>]" "" code "${code}")
  if(shows MATCHES "^[a-z]")
    string(SUBSTRING "${shows}" 0 1 first)
    string(TOUPPER "${first}" first)
    string(SUBSTRING "${shows}" 1 -1 rest)
    set(shows "${first}${rest}")
  endif()
  set(want "${code} ${shows}")
  if(NOT example STREQUAL "")
    string(APPEND want "<semicolon> for example ${example}")
  endif()
  string(APPEND want ".")
  string(REGEX REPLACE "`([^`]*)`" "‘\\1’" want "${want}")
  string(REGEX REPLACE " +" " " want "${want}")
  string(FIND "${text}" "${want}" at)
  if(at EQUAL -1)
    list(APPEND missing "${want}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  string(REPLACE "<semicolon>" ";" missing "${missing}")
  fail("quillmark-template.7 does not give these rows of the README's table:\n  ${missing}")
else()
  message(STATUS "ok   quillmark-template.7: the ${count} rows of the README's code table")
endif()

get_property(failures GLOBAL PROPERTY failures)
if(failures)
  list(LENGTH failures count)
  message(FATAL_ERROR "${count} manual page check(s) failed")
endif()
