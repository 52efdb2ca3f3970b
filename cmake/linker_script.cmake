# linker_script(SOURCE OUTPUT): a linker script written as .lds.S, through the
# C preprocessor as image/link-image runs it, so that it takes its numbers
# from the headers that own them (boot/layout.h, image/memory_map.lds.h).
# The preprocessor's dependency file tells the build which headers it read.
get_filename_component(LINKER_SCRIPT_INCLUDE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

function(linker_script source output)
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_C_COMPILER}" -E -P -undef -D__ASSEMBLER__ -x assembler-with-cpp
            -I "${LINKER_SCRIPT_INCLUDE_DIR}" -MD -MF "${output}.d" -MQ "${output}" "${source}" -o "${output}"
    DEPENDS "${source}"
    DEPFILE "${output}.d"
    VERBATIM)
endfunction()
