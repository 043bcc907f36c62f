# With clang and CDPLAYER_FUZZ=ON the fuzz targets link libFuzzer, and everything the build
# compiles gets its coverage instrumentation, so every library a fuzz target links carries it.
option(CDPLAYER_FUZZ "Link the fuzz targets with libFuzzer (clang only)" OFF)

if(CDPLAYER_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CDPLAYER_FUZZ=ON needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  # The whole build carries the sanitizers too: their runtime holds the callbacks of the coverage
  # instrumentation, for the programs that link the instrumented libraries without libFuzzer.
  if(NOT CDPLAYER_SANITIZER MATCHES "address")
    message(FATAL_ERROR "CDPLAYER_FUZZ=ON needs -DCDPLAYER_SANITIZER=address,undefined")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
