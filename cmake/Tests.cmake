# cdplayer_add_test(NAME name SOURCES ... LIBS ... [ALONE])
# One gtest executable per folder; cases are discovered when ctest runs. The cdaudio driver keeps
# time without sound unless a test asks for output (MCI_CDAUDIO_OUTPUT=sdl): the disk driver,
# unpaced, would write a whole disc into the working folder at once.
# ALONE runs each case with no other test beside it: for cases on a real sound server, which
# drops what a client delivers late when the machine is loaded by the rest of the suite.
#
# What each suite declares is written to test-settings.txt in the build folder, and the test
# `test_settings_arrive` checks that every case CTest runs has exactly it.
# The online lookups go to a closed local port unless a test serves them itself: no test reaches
# the real services.
set(CDPLAYER_TEST_ENVIRONMENT
    QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=0 MCI_CDAUDIO_OUTPUT=none
    CDPLAYER_MUSICBRAINZ_URL=http://127.0.0.1:9 CDPLAYER_COVERART_URL=http://127.0.0.1:9)
set(CDPLAYER_TEST_SETTINGS ${CMAKE_BINARY_DIR}/test-settings.txt)
file(WRITE ${CDPLAYER_TEST_SETTINGS} "")

function(cdplayer_add_test)
  cmake_parse_arguments(T "ALONE" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(serial FALSE)
  if(T_ALONE)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  # The settings go on the discovered cases from a file of their own, read by CTest after the
  # list of cases: through gtest_discover_tests' PROPERTIES, a list inside a value loses its
  # separators on the way and only its first entry arrives.
  set(settings ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_settings.cmake)
  file(WRITE ${settings}
    "if(${T_NAME}_TESTS)\n"
    "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES\n"
    "    ENVIRONMENT \"${CDPLAYER_TEST_ENVIRONMENT}\" RUN_SERIAL ${serial})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${settings})
  list(JOIN CDPLAYER_TEST_ENVIRONMENT "," declared)
  file(APPEND ${CDPLAYER_TEST_SETTINGS} "${T_NAME}|${declared}|${serial}\n")
endfunction()

# Added once every suite is: see the top of the file.
function(cdplayer_add_test_settings_check)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME test_settings_arrive
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check_test_settings.py
            ${CMAKE_CTEST_COMMAND} ${CMAKE_BINARY_DIR} ${CDPLAYER_TEST_SETTINGS})
endfunction()
