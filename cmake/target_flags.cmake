# How target code is compiled: MIPS32r2 big-endian, freestanding, small. The
# loader and the demo kernel both take these; the cross compiler itself comes
# from the toolchain file (mips-toolchain.cmake).
get_filename_component(TARGET_SOURCE_TOP "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(TARGET_ARCH_FLAGS -march=mips32r2 -EB -mno-abicalls -fno-pic -G0 -mno-check-zero-division -minterlink-compressed)
# -fcallgraph-info=su leaves the call graphs and frame sizes that bench/size-report reads.
set(TARGET_CODE_FLAGS -Os -ffreestanding -nostdlib -ffunction-sections -fdata-sections
    -fno-asynchronous-unwind-tables -fno-jump-tables -fno-tree-switch-conversion -fno-tree-loop-distribute-patterns
    -fcallgraph-info=su -Wall -Wextra)
set(TARGET_CXX_FLAGS -std=c++20 -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit)
# The freestanding string.h, the target's hw/ and the top of the tree.
set(TARGET_INCLUDE_DIRS "${TARGET_SOURCE_TOP}/boot/libc" "${TARGET_SOURCE_TOP}/hw/target" "${TARGET_SOURCE_TOP}")

# target_code(NAME): compiles the objects of NAME as target code.
function(target_code name)
  target_compile_options(${name} PRIVATE ${TARGET_ARCH_FLAGS} ${TARGET_CODE_FLAGS}
      $<$<COMPILE_LANGUAGE:CXX>:${TARGET_CXX_FLAGS}>)
  target_include_directories(${name} PRIVATE ${TARGET_INCLUDE_DIRS})
endfunction()
