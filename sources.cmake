# The loader's sources, shared by the target build and the host build.
# Paths are relative to the top of the tree.

# Built for both: the host build tests them against fakes of hw/.
set(LOADER_COMMON_SOURCES
  console/uart.cpp
  console/format_number.cpp
  console/lp_print.cpp
  boot/decompress.cpp
  boot/decompress_kernel.cpp
  boot/payload.cpp
)

# Target only: they live at fixed addresses and are tested as whole images.
set(LOADER_TARGET_SOURCES
  startup/startup.S
  boot/boot_main.cpp
  boot/runtime.cpp
)
