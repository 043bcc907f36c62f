# cdplayer_add_test(NAME name SOURCES ... LIBS ... [ALONE])
# One gtest executable per folder; cases are discovered when ctest runs. The cdaudio driver keeps
# time without sound unless a test asks for output (MCI_CDAUDIO_OUTPUT=sdl): the disk driver,
# unpaced, would write a whole disc into the working folder at once.
# ALONE runs each case with no other test beside it: for cases on a real sound server, which
# drops what a client delivers late when the machine is loaded by the rest of the suite.
function(cdplayer_add_test)
  cmake_parse_arguments(T "ALONE" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(properties ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=disk;SDL_DISKAUDIODELAY=0;MCI_CDAUDIO_OUTPUT=none")
  if(T_ALONE)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
