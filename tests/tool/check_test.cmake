# SPDX-License-Identifier: MIT
# quillmark check as a user runs it: exit status, text and JSON, standard
# error every time. The first two are the README's examples. Called by CTest
# with TOOL, PYTHON, VERSION, WORK and optionally EMULATOR.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_command.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(try "Try 'quillmark check --help'.\n")

check_command(readme_colon_and_typo EXIT 1 STDOUT [=[
   1  cam_       literal  literal text
   5  %T         strftime time as %H:%M:%S
   7  _          literal  literal text
   8  #q         copied   no such code: copied as it stands
  10  .jpg       literal  literal text
warning: position 5: %T gives ':', which many file systems refuse
error: position 8: #q has no handler and is copied as it stands (a typo?)
longest name: 19 bytes
]=] COMMAND ${TOOL} check "cam_%T_#q.jpg")
check_command(readme_size EXIT 1 STDOUT_MATCHES [=[   1  cam        literal  literal text
.*
warning: position 7: #TC01 reads number 1 and consumes only 1 digit\(s\); "1" is then copied as text
warning: position 1: the longest name is 22 bytes \(23 before the strftime pass\) and may not fit in 16 bytes, which hold 15 \(14 before the pass\)
longest name: 22 bytes
]=] COMMAND ${TOOL} check --size 16 "cam#V_#TC01_%-d%H%M.jpg")
# The README's third and fourth examples: the end pass joins pieces and
# follows a code's digits, and a context gives the real name.
check_command(readme_end_pass EXIT 1 STDOUT [=[
   1  %_         strftime read with the text of #s as one conversion in the end pass
   3  #s         code     the sequence number, last five digits
   5  d          literal  read by the end pass as part of "%_#sd"
   6  %-         strftime one %, no padding
   8  %Y         strftime its first byte ends "%-%" in the end pass; the rest is copied as text
warning: position 1: the end pass reads "%_#sd" as one conversion, across %_, #s and d: #s gives digits, which become flags or a width ("%_00000d", "%_99999d"), at most 99999 bytes
warning: position 6: the end pass reads "%-%" as one conversion, across %- and %Y: one %, no padding; the rest of %Y is then copied as text
longest name: 100001 bytes
]=] COMMAND ${TOOL} check "%_#sd%-%Y")
check_command(readme_context EXIT 1 STDOUT_MATCHES [=[.*
note: position 1: #e is a text from outside \(the event name\): [^
]* \(for other values\)
warning: position 9: #t is a text from outside \(the trigger\): [^
]*no fixed length
warning: position 9: #t gives '/' and '\\' in many triggers \(as M1/1\), which many file systems refuse
longest name: at least 10 bytes
with this context: Front_0213_M1/1.jpg \(19 bytes\)
it holds "/", which many file systems refuse
]=] COMMAND ${TOOL} check --event Front --trigger M1/1 --time 1234567890:250000
            "#e_%m%d_#t.jpg")
check_command(clean_template EXIT 0 STDOUT [=[
   1  cam-       literal  literal text
   5  #s         code     the sequence number, last five digits
longest name: 9 bytes
]=] COMMAND ${TOOL} check "cam-#s")
# The README's typical template: one note, which alone leaves the exit
# status 0; --strict counts it.
set(readme_template "#e_%Y%m%d_%H%M%S_%f_#s.jpg")
set(event_note "note: position 1: #e is a text from outside \\(the event name\\): it may contain any character, such as \\\\ / : \\* \\? \" < > \\| or a control character, which many file systems refuse, and a % in it is converted by the end pass, so the name has no fixed length")
check_command(readme_template_one_note EXIT 0 STDOUT_MATCHES "( *[0-9]+  [^\n]*\n)+${event_note}\nlongest name: at least [0-9]+ bytes\n"
              COMMAND ${TOOL} check "${readme_template}")
check_command(strict_counts_notes EXIT 1 STDOUT_MATCHES ".*${event_note}\n.*"
              COMMAND ${TOOL} check --strict "${readme_template}")
# One message for one code at several places: once, with every position.
check_command(repeats_once EXIT 1 STDOUT [=[
   1  #e         code     the event name
   3  /          literal  literal text
   4  #e         code     the event name
   6  /          literal  literal text
note: positions 1, 4: #e is a text from outside (the event name): it may contain any character, such as \ / : * ? " < > | or a control character, which many file systems refuse, and a % in it is converted by the end pass, so the name has no fixed length
warning: positions 3, 6: the character / is refused by many file systems
longest name: at least 2 bytes
]=] COMMAND ${TOOL} check "#e/#e/")
# No control byte of a template reaches the terminal: pieces, messages and
# names show it as \xNN.
string(ASCII 27 escape)
check_command(control_bytes_escaped EXIT 1 STDOUT [=[
   1  a\x1b[1mb  literal  literal text
   7  #\x1b      copied   no such code: copied as it stands
warning: position 2: the character \x1b is refused by many file systems
error: position 7: #\x1b has no handler and is copied as it stands (a typo?)
warning: position 7: #\x1b gives '\x1b', which many file systems refuse
longest name: 8 bytes
with this context: a\x1b[1mb#\x1b (8 bytes)
it holds "\u001b", which many file systems refuse
]=] COMMAND ${TOOL} check --time 0 "a${escape}[1mb#${escape}")

# Positions count characters in the text and both bytes and characters in
# JSON; the columns stay aligned for UTF-8 text.
check_command(utf8_columns EXIT 1 STDOUT [=[
   1  Kamera_Ä€  literal  literal text
  10  #q         copied   no such code: copied as it stands
  12  _€         literal  literal text
error: position 10: #q has no handler and is copied as it stands (a typo?)
longest name: 18 bytes
]=] COMMAND ${TOOL} check "Kamera_Ä€#q_€")
check_command(json_ascii EXIT 1 JSON [=[
{"template": "#q", "pieces": [{"byte": 1, "char": 1, "text": "#q", "kind": "copied",
                               "meaning": "no such code: copied as it stands"}],
 "warnings": [{"byte": 1, "char": 1, "text": "#q",
               "message": "#q has no handler and is copied as it stands (a typo?)",
               "severity": "error", "positions": [{"byte": 1, "char": 1, "text": "#q"}]}],
 "longest": 2, "longest_before_strftime": 2, "unbounded": false}
]=] COMMAND ${TOOL} check --json "#q")
check_command(json_utf8 EXIT 0 JSON [=[
{"template": "\u00c4\u20ac#e_#e", "pieces": [
   {"byte": 1, "char": 1, "text": "\u00c4\u20ac", "kind": "literal", "meaning": "literal text"},
   {"byte": 6, "char": 3, "text": "#e", "kind": "code", "meaning": "the event name"},
   {"byte": 8, "char": 5, "text": "_", "kind": "literal", "meaning": "literal text"},
   {"byte": 9, "char": 6, "text": "#e", "kind": "code", "meaning": "the event name"}],
 "warnings": [{"byte": 6, "char": 3, "text": "#e",
               "message": "#e is a text from outside (the event name): it may contain any character, such as \\ / : * ? \" < > | or a control character, which many file systems refuse, and a % in it is converted by the end pass, so the name has no fixed length",
               "severity": "note",
               "positions": [{"byte": 6, "char": 3, "text": "#e"}, {"byte": 9, "char": 6, "text": "#e"}]}],
 "longest": 6, "longest_before_strftime": 6, "unbounded": true}
]=] COMMAND ${TOOL} check --json "Ä€#e_#e")
# Each byte that is not UTF-8 is one character, written as \u00XX of its
# value; the options may follow the template, joined to their values.
string(ASCII 196 lone_lead)
string(ASCII 255 invalid)
set(invalid_byte "starts no valid character; the expander copies the bytes as they stand")
check_command(json_invalid_bytes EXIT 1 JSON [=[
{"template": "\u00c4\u00ff#s#q", "pieces": [
   {"byte": 1, "char": 1, "text": "\u00c4\u00ff", "kind": "literal", "meaning": "literal text"},
   {"byte": 3, "char": 3, "text": "#s", "kind": "code", "meaning": "the sequence number, last five digits"},
   {"byte": 5, "char": 5, "text": "#q", "kind": "copied", "meaning": "no such code: copied as it stands"}],
 "warnings": [
   {"byte": 1, "char": 1, "text": "\u00c4", "severity": "warning",
    "message": "invalid UTF-8: the byte 0xc4 starts no valid character; the expander copies the bytes as they stand",
    "positions": [{"byte": 1, "char": 1, "text": "\u00c4"}]},
   {"byte": 2, "char": 2, "text": "\u00ff", "severity": "warning",
    "message": "invalid UTF-8: the byte 0xff starts no valid character; the expander copies the bytes as they stand",
    "positions": [{"byte": 2, "char": 2, "text": "\u00ff"}]},
   {"byte": 5, "char": 5, "text": "#q", "severity": "error",
    "message": "#q has no handler and is copied as it stands (a typo?)",
    "positions": [{"byte": 5, "char": 5, "text": "#q"}]}],
 "longest": 9, "longest_before_strftime": 9, "unbounded": false}
]=] COMMAND ${TOOL} check "${lone_lead}${invalid}#s#q" --json --size=64)
check_command(abbreviated_option EXIT 0 JSON [=[
{"template": "#s", "pieces": [{"byte": 1, "char": 1, "text": "#s", "kind": "code",
                               "meaning": "the sequence number, last five digits"}],
 "warnings": [], "longest": 5, "longest_before_strftime": 5, "unbounded": false}
]=] COMMAND ${TOOL} check --js "#s")

# One template from standard input; output that cannot be written.
file(WRITE ${WORK}/template "#s\n")
check_command(template_from_stdin EXIT 0
              STDOUT "   1  #s         code     the sequence number, last five digits\nlongest name: 5 bytes\n"
              INPUT ${WORK}/template COMMAND ${TOOL} check -)
check_command(unwritable_output EXIT 1
              STDERR "quillmark check: cannot write the output: No space left on device\n"
              OUTPUT /dev/full COMMAND ${TOOL} check "#s")

# Help, version and bad usage.
foreach(help -h --help)
  check_command(help_${help} EXIT 0
                STDOUT_MATCHES "usage: quillmark check \\[--size N\\] \\[--json\\] \\[--strict\\] \\[--root DIR\\] TEMPLATE\n.*"
                COMMAND ${TOOL} check ${help})
endforeach()
version_text(quillmark version)
check_command(version EXIT 0 STDOUT "${version}" COMMAND ${TOOL} check --version)
check_usage_errors(PROGRAM "quillmark check" COMMAND ${TOOL} check CASES
        "|expected exactly one TEMPLATE"
        "a b|expected exactly one TEMPLATE"
        "--size x #e|--size needs a number from 0 to 1048576: 'x'"
        "--size=-1 #e|--size needs a number from 0 to 1048576: '-1'"
        "#e --size|option '--size' needs a value"
        "--bogus #e|unknown option '--bogus'"
        "--bogus=1 #e|unknown option '--bogus'"
        "--json=1 #e|option '--json' takes no value"
        "--value-r \\ 1.5 #r|--value-r needs a real number: ' 1.5'"
        "-x #e|unknown option '-x'"
        "--root ${WORK}/none #e|--root needs a folder: '${WORK}/none'"
        "--time x #e|--time needs SECONDS[:MICROSECONDS]: 'x'"
        "--value-c -1 #c|--value-c needs a number from 0 to 4294967295: '-1'"
        "--trigger M1 #t|--event is required with the other context options"
        "--file 1:2.jpg --time 1 #f|--file and --time exclude each other")

# With a context the library expands the template as well: the real name,
# its length in bytes and the refused characters it holds; a name that does
# not fit is shown whole, with what the library leaves, and a message that
# the context's values show holds for them, not "for other values". (How
# wide a year gets depends on the build's time_t: with 32 bits the longest
# name fits, and only its unbounded length is said.)
check_command(context_name EXIT 1 STDOUT_MATCHES [=[.*
warning: position 1: the (longest name is at least [0-9]+ bytes \(at least 4 before the strftime pass\)|name has no fixed length: it is at least 6 bytes) and may not fit in 12 bytes[^
]*
longest name: at least [0-9]+ bytes
with this context: Front_2009_M1/1 \(15 bytes\)
the name does not fit: the library leaves "Front_%Y_"
it holds "/", which many file systems refuse
]=] COMMAND ${TOOL} check --event Front --trigger M1/1 --time 1234567890:250000 --size 12
            "#e_%Y_#t")
check_command(context_json EXIT 0 JSON [=[
{"template": "#c#s", "pieces": [
   {"byte": 1, "char": 1, "text": "#c", "kind": "code", "meaning": "the caller's value c, three characters"},
   {"byte": 3, "char": 3, "text": "#s", "kind": "code", "meaning": "the sequence number, last five digits"}],
 "warnings": [], "longest": 8, "longest_before_strftime": 8, "unbounded": false,
 "expansion": {"name": "  700001", "result": 8, "fits": true, "whole": "  700001", "length": 8,
               "refused": ""}}
]=] COMMAND ${TOOL} check --json --value-c 7 --time 0 "#c#s")
check_command(context_file EXIT 1 STDOUT_MATCHES [=[.*
warning: position 4: #f gives ':' and '/' in the names of images that the action programs pass \(/path/SECONDS:MICROSECONDS.jpg\), which many file systems refuse
longest name: at least [0-9]+ bytes
with this context: 2009_/p/1234567890:250000.jpg \(29 bytes\)
it holds "/" ":", which many file systems refuse
]=] COMMAND ${TOOL} check --file /p/1234567890:250000.jpg "%Y_#f")

# A file name without SECONDS:MICROSECONDS gives #f no ':': the claim is
# about other file names, and the context's name shows none.
check_command(context_file_without_colon EXIT 1 STDOUT_MATCHES [=[.*
warning: position 1: #f gives ':' and '/' in the names of images that the action programs pass \(/path/SECONDS:MICROSECONDS.jpg\), which many file systems refuse \(for other values\)
longest name: at least [0-9]+ bytes
with this context: image.jpg1970 \(13 bytes\)
]=] COMMAND ${TOOL} check --file image.jpg "#f%Y")

check_summary("quillmark check")
