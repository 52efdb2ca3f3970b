# The LZMA SDK's C sources, as Debian's lzma-dev package installs them.
# Nothing of the SDK is kept in this tree.
set(LZMA_SDK_DIR /usr/include/lzma CACHE PATH "Directory holding the LZMA SDK's C sources")
foreach(f LzmaDec.c LzmaDec.h LzmaEnc.c LzmaEnc.h LzFind.c Types.h)
  if(NOT EXISTS ${LZMA_SDK_DIR}/${f})
    message(FATAL_ERROR "LZMA SDK source ${LZMA_SDK_DIR}/${f} not found: "
                        "install the Debian package lzma-dev (scripts/setup does it)")
  endif()
endforeach()
# 32-bit probabilities: the loader's workspace holds one word per probability.
set(LZMA_SDK_DEFINES _LZMA_PROB32)
