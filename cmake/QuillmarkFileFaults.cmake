# SPDX-License-Identifier: MIT
# quillmark_file_faults(TARGET): links the tests' double of the file-system
# layer (tests/support/file_faults.cpp) into TARGET and wraps every call of
# src/platform/files.hpp with it (ld --wrap=qm_files_NAME): the library's
# calls go through the double, which calls the real layer. The calls are
# read from the header, so a new one is wrapped as soon as it is declared.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/platform/files.hpp quillmark_file_calls
     REGEX "__asm__\\(\"qm_files_[a-z_]+\"\\)")
list(TRANSFORM quillmark_file_calls REPLACE ".*__asm__\\(\"(qm_files_[a-z_]+)\"\\).*" "\\1")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/src/platform/files.hpp)

function(quillmark_file_faults target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/file_faults.cpp)
  foreach(call IN LISTS quillmark_file_calls)
    target_link_options(${target} PRIVATE "LINKER:--wrap=${call}")
  endforeach()
endfunction()
