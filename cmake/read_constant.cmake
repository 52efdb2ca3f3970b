# read_constant(FILE PATTERN OUT): the number on the line of FILE that
# matches PATTERN, for builds that need a constant from the file that owns it.
function(read_constant file pattern out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} line REGEX "${pattern}")
  string(REGEX MATCH "0x[0-9a-fA-F]+|[0-9]+$" value "${line}")
  if(NOT value)
    message(FATAL_ERROR "no match for '${pattern}' in ${file}")
  endif()
  set(${out} ${value} PARENT_SCOPE)
endfunction()
