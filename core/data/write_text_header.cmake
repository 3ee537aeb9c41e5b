# Writes a C++ header holding the text of every *.in file in INPUT_DIR as a
# string constant, so the program carries its templates and reads no data
# file at run time. "nemo_open.nemo_action.in" becomes kNemoOpen.
# Usage: cmake -DINPUT_DIR=dir -DOUTPUT=header -DNAMESPACE=ns -P write_text_header.cmake
file(GLOB inputs RELATIVE ${INPUT_DIR} ${INPUT_DIR}/*.in)
list(SORT inputs)
set(delimiter "zintavel_text")
set(body "")
foreach(input IN LISTS inputs)
  string(REGEX REPLACE "\\..*$" "" stem ${input})
  string(REPLACE "_" ";" words ${stem})
  set(name "k")
  foreach(word IN LISTS words)
    string(SUBSTRING ${word} 0 1 first)
    string(SUBSTRING ${word} 1 -1 rest)
    string(TOUPPER ${first} first)
    string(APPEND name ${first}${rest})
  endforeach()
  file(READ ${INPUT_DIR}/${input} text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${input} holds the raw-string delimiter )${delimiter}\"")
  endif()
  string(APPEND body "\n// ${input}\ninline constexpr std::string_view ${name} = R\"${delimiter}(${text})${delimiter}\";\n")
endforeach()
get_filename_component(folder ${INPUT_DIR} NAME)
set(header "// Generated from ${folder}/ by write_text_header.cmake; do not edit.
#pragma once

#include <string_view>

namespace ${NAMESPACE} {
${body}
}  // namespace ${NAMESPACE}
")
file(WRITE ${OUTPUT} "${header}")
