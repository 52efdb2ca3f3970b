# The loader's sources, named once for every build that compiles them: the
# target build, the host build and the fuzz build. Paths are absolute, so the
# lists mean the same in whichever project includes this file.
set(LOADER_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}")

# The console: compiled for the loader, for the demo kernel, and for the host
# unit tests against fakes of hw/.
set(LOADER_CONSOLE_SOURCES
  "${LOADER_SOURCE_DIR}/console/uart.cpp"
  "${LOADER_SOURCE_DIR}/console/format_number.cpp"
  "${LOADER_SOURCE_DIR}/console/lp_print.cpp"
)

# Reading and decoding the payload: the loader, the host unit tests and the fuzz target.
set(LOADER_PAYLOAD_SOURCES
  "${LOADER_SOURCE_DIR}/boot/decompress.cpp"
  "${LOADER_SOURCE_DIR}/boot/decompress_kernel.cpp"
  "${LOADER_SOURCE_DIR}/boot/payload.cpp"
)

# Built for both target and host.
set(LOADER_COMMON_SOURCES ${LOADER_CONSOLE_SOURCES} ${LOADER_PAYLOAD_SOURCES})

# Target only: they live at fixed addresses and are tested as whole images.
set(LOADER_TARGET_SOURCES
  "${LOADER_SOURCE_DIR}/startup/startup.S"
  "${LOADER_SOURCE_DIR}/boot/boot_main.cpp"
  "${LOADER_SOURCE_DIR}/boot/runtime.cpp"
)

# Host only: the globals block, which on the target lies past the image end.
set(LOADER_HOST_SOURCES "${LOADER_SOURCE_DIR}/boot/host_globals.cpp")
