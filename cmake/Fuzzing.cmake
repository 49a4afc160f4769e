# The fuzz build: every source instrumented for libFuzzer's coverage, the fuzz targets of
# tests/fuzz linked with libFuzzer itself. libFuzzer comes with clang (Debian: clang-14 and
# libclang-rt-14-dev); without it this build stops here and says why.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "LETTERWIND_FUZZ needs clang, whose runtime holds libFuzzer: configure with "
                      "-DCMAKE_CXX_COMPILER=clang++-14 (scripts/install-deps.sh installs it).")
endif()

include(CheckCXXSourceCompiles)
# Checked afresh at every configure, so installing the library later is noticed.
unset(LETTERWIND_HAS_LIBFUZZER CACHE)
set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer,address,undefined")
set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=fuzzer,address,undefined")
check_cxx_source_compiles([[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
]] LETTERWIND_HAS_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(NOT LETTERWIND_HAS_LIBFUZZER)
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} cannot link a program with -fsanitize=fuzzer,address,undefined: "
                      "clang's fuzzer and sanitizer runtime is missing (Debian: libclang-rt-14-dev, which "
                      "scripts/install-deps.sh installs).")
endif()

add_compile_options(-fsanitize=fuzzer-no-link)
