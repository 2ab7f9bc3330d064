# SPDX-License-Identifier: MIT
# What the camera must have to load the library and start the tools: the C
# library and the status cache and configuration parser, no C++ runtime.
# Called by CTest with READELF (the toolchain's readelf), LIBRARY, TOOL and
# CGI (the programs), VAULTLINE and BRINDLE (the stand-ins, empty where the
# build links the camera's own libraries), CONFIG_PARSER_SONAME and
# STATUS_CACHE_SONAME (what the tools load the camera's libraries by) and
# SANITIZED (ON in a sanitizer build: the sanitizers' runtimes and their
# constructors come in, and GCC's link rules for them add libstdc++ and
# libm to every file that has no --as-needed, used or not; a use still
# shows as a symbol version).
#
# Each file may need (DT_NEEDED) only the C library, the dynamic linker (a
# program whose C++ runtime is linked in asks it for thread-local storage
# and the unwinder's tables) and libvaultline and libbrindle, and no symbol
# version of libstdc++ (GLIBCXX_, CXXABI_) or libgcc_s (GCC_). The library
# needs both of the camera's libraries, by the SONAMEs the tools load them
# by; the tools need neither (they load them when a code first needs one,
# tools/common/camera_libraries.cpp), and the C library first. The library
# also runs no constructor when it is loaded: its .init_array holds at
# most the one entry of the compiler's start files, and no C++ static
# initialiser (_GLOBAL__sub_I_...) is in it.
cmake_minimum_required(VERSION 3.25)

# The C library, the dynamic linker, and libdl where dlopen is not the C
# library's own (before glibc 2.34).
set(system "libc\\.so\\.6|ld-linux[-a-z0-9_]*\\.so\\.[0-9]+|ld\\.so\\.1|libdl\\.so\\.2")
set(allowed "^(${system}|libvaultline\\.so(\\..*)?|libbrindle\\.so(\\..*)?)$")
set(allowed_for_tools "^(${system})$")
if(SANITIZED)
  set(sanitized "|^(libasan|libubsan|libstdc\\+\\+|libm)\\.so\\.[0-9]+$")
  string(APPEND allowed "${sanitized}")
  string(APPEND allowed_for_tools "${sanitized}")
endif()

function(readelf option file out)
  execute_process(COMMAND ${READELF} -W ${option} ${file}
                  RESULT_VARIABLE code OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${READELF} ${option} failed on ${file}: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(faults "")
if(NOT CONFIG_PARSER_SONAME OR NOT STATUS_CACHE_SONAME)
  list(APPEND faults "no SONAME for the tools to load the camera's libraries by: "
                     "'${CONFIG_PARSER_SONAME}', '${STATUS_CACHE_SONAME}'")
endif()
foreach(file IN ITEMS ${LIBRARY} ${TOOL} ${CGI} ${VAULTLINE} ${BRINDLE})
  get_filename_component(name ${file} NAME)
  set(tool OFF)
  set(may_need "${allowed}")
  if(file STREQUAL TOOL OR file STREQUAL CGI)
    set(tool ON)
    set(may_need "${allowed_for_tools}")
  endif()
  readelf(-d ${file} dynamic)
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed "${dynamic}")
  set(names "")
  foreach(entry IN LISTS needed)
    string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" soname "${entry}")
    list(APPEND names ${soname})
    if(NOT soname MATCHES "${may_need}")
      list(APPEND faults "${name} needs ${soname}")
    endif()
  endforeach()
  if(NOT names)
    list(APPEND faults "${name} needs no library at all: not the dynamic file it should be")
  endif()
  if(file STREQUAL LIBRARY)
    foreach(soname IN ITEMS ${CONFIG_PARSER_SONAME} ${STATUS_CACHE_SONAME})
      if(NOT soname IN_LIST names)
        list(APPEND faults "${name} does not need ${soname}, which the tools load in its place")
      endif()
    endforeach()
  endif()
  # The versions needed, file by file. On MIPS the C library gives the
  # unwinder's FDE lookup itself (_Unwind_Find_FDE@GCC_3.0), and a program
  # that needs the C library first takes it from there: a GCC_ version of
  # the C library needs no libgcc_s.
  readelf(-V ${file} versions)
  string(REGEX REPLACE ".*Version needs section" "" needs "${versions}")
  string(REPLACE "\n" ";" lines "${needs}")
  set(from "")
  foreach(line IN LISTS lines)
    if(line MATCHES "File: ([^ ]+)")
      set(from "${CMAKE_MATCH_1}")
    elseif(line MATCHES "Name: ((GLIBCXX|CXXABI|GCC)_[0-9.]+)")
      if(NOT (CMAKE_MATCH_2 STREQUAL "GCC" AND from STREQUAL "libc.so.6"))
        list(APPEND faults "${name} needs the symbol version ${CMAKE_MATCH_1} of ${from}")
      endif()
    endif()
  endforeach()
  message(STATUS "${name}: needs ${names}")
  # The tools start with the C library first in the dynamic linker's search
  # and with a hash table it can rule the program out of a search with
  # (tools/common/CMakeLists.txt); a sanitizer runtime comes first instead.
  if(NOT SANITIZED AND tool)
    list(GET names 0 first)
    if(NOT first STREQUAL "libc.so.6")
      list(APPEND faults "${name} needs ${first} before the C library")
    endif()
    if(NOT dynamic MATCHES "\\((GNU_HASH|MIPS_XHASH)\\)")
      list(APPEND faults "${name} has no hash table with a Bloom filter")
    endif()
  endif()
endforeach()

if(NOT SANITIZED)
  get_filename_component(name ${LIBRARY} NAME)
  readelf(-S ${LIBRARY} sections)
  # "[Nr] .init_array INIT_ARRAY address offset size entry-size ..."
  if(sections MATCHES "\\.init_array +INIT_ARRAY +[0-9a-f]+ +[0-9a-f]+ +([0-9a-f]+) +([0-9a-f]+)")
    math(EXPR entries "0x${CMAKE_MATCH_1} / 0x${CMAKE_MATCH_2}")
    if(entries GREATER 1)
      list(APPEND faults "${name} runs ${entries} constructors when it is loaded (.init_array)")
    endif()
  endif()
  readelf(-s ${LIBRARY} symbols)
  string(REGEX MATCHALL "_GLOBAL__sub_I_[A-Za-z0-9_.]+" initialisers "${symbols}")
  list(REMOVE_DUPLICATES initialisers)
  foreach(initialiser IN LISTS initialisers)
    list(APPEND faults "${name} has the C++ static initialiser ${initialiser}")
  endforeach()
endif()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Needs more than the camera gives:\n  ${text}")
endif()
