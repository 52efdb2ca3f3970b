# clang with libFuzzer and the sanitizers, for the fuzz sub-build
# (tests/fuzz). The host build itself uses the host compiler.
find_program(FUZZ_CC NAMES clang clang-14)
find_program(FUZZ_CXX NAMES clang++ clang++-14)
if(NOT FUZZ_CC OR NOT FUZZ_CXX)
  message(FATAL_ERROR "clang not found, needed for the fuzz target: install the Debian packages "
                      "clang and libclang-rt-dev (scripts/setup does it)")
endif()

# A fuzz target that links says that libFuzzer and the sanitizer runtimes are there.
if(NOT CLANG_FUZZER_LINKS)
  set(probe "${CMAKE_BINARY_DIR}/CMakeFiles/clang_fuzzer_probe")
  file(WRITE "${probe}.cpp" "#include <stddef.h>\n#include <stdint.h>\n"
                          "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND "${FUZZ_CXX}" -fsanitize=fuzzer,address,undefined "${probe}.cpp" -o "${probe}"
                  RESULT_VARIABLE probe_result OUTPUT_VARIABLE probe_output ERROR_VARIABLE probe_output)
  if(NOT probe_result EQUAL 0)
    message(FATAL_ERROR "${FUZZ_CXX} cannot link a libFuzzer target with ASan and UBSan:\n${probe_output}"
                        "install the Debian package libclang-rt-dev (libclang-rt-14-dev on Debian 12; "
                        "scripts/setup does it)")
  endif()
  set(CLANG_FUZZER_LINKS ON CACHE INTERNAL "clang links libFuzzer targets with ASan and UBSan")
endif()
