# Cross toolchain for the target: MIPS32 release 2, big-endian, bare metal.
# The prefix comes from CROSS_COMPILE, as in the field; Debian's is the default.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR mips)

if(NOT DEFINED CROSS_COMPILE)
  if(DEFINED ENV{CROSS_COMPILE})
    set(CROSS_COMPILE "$ENV{CROSS_COMPILE}")
  else()
    set(CROSS_COMPILE mips-linux-gnu-)
  endif()
endif()
set(CROSS_COMPILE "${CROSS_COMPILE}" CACHE STRING "Cross toolchain prefix")

find_program(CMAKE_C_COMPILER "${CROSS_COMPILE}gcc")
find_program(CMAKE_CXX_COMPILER "${CROSS_COMPILE}g++")
if(NOT CMAKE_C_COMPILER OR NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR "${CROSS_COMPILE}gcc/g++ not found: install g++-mips-linux-gnu "
                      "and binutils-mips-linux-gnu, or set CROSS_COMPILE")
endif()
set(CMAKE_ASM_COMPILER "${CMAKE_C_COMPILER}")
find_program(CMAKE_OBJCOPY "${CROSS_COMPILE}objcopy" REQUIRED)
find_program(CMAKE_NM "${CROSS_COMPILE}nm" REQUIRED)
find_program(CROSS_LD "${CROSS_COMPILE}ld" REQUIRED)

set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
