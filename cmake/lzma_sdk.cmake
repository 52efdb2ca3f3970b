# The LZMA SDK's C sources, as Debian's lzma-dev package installs them.
# Nothing of the SDK is kept in this tree.
set(LZMA_SDK_DIR /usr/include/lzma CACHE PATH "Directory holding the LZMA SDK's C sources")
foreach(f LzmaDec.c LzmaDec.h LzmaEnc.c LzmaEnc.h LzFind.c Types.h)
  if(NOT EXISTS "${LZMA_SDK_DIR}/${f}")
    message(FATAL_ERROR "LZMA SDK source ${LZMA_SDK_DIR}/${f} not found: "
                        "install the Debian package lzma-dev (scripts/setup does it)")
  endif()
endforeach()
# 32-bit probabilities: the loader's workspace holds one word per probability.
set(LZMA_SDK_DEFINES _LZMA_PROB32)

# The decoder's build: "speed", the SDK's default, or "size", its
# _LZMA_SIZE_OPT, which decodes the six bits of a match's position slot in a
# loop instead of unrolled. bench/decoder-options measures the two. The loader
# ships with speed: size saves the decoder a few hundred bytes that no goal
# asks for (the loader's code goal leaves the decoder out) and costs
# instructions on every kernel byte, where the decoder is short of its goal.
set(LZMA_DECODER speed CACHE STRING "The LZMA SDK decoder's build: speed or size (_LZMA_SIZE_OPT)")
set_property(CACHE LZMA_DECODER PROPERTY STRINGS speed size)
if(LZMA_DECODER STREQUAL "size")
  list(APPEND LZMA_SDK_DEFINES _LZMA_SIZE_OPT)
elseif(NOT LZMA_DECODER STREQUAL "speed")
  message(FATAL_ERROR "LZMA_DECODER is ${LZMA_DECODER}: speed or size, please")
endif()
