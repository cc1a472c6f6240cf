# Run after a test program is linked: writes CTEST_FILE with one CTest test per test suite of
# TEST_EXECUTABLE, which runs that suite's tests in one process. A process per test spent most
# of the suite's time starting sanitizer-built programs; a process per program would leave the
# cores idle behind the longest one.
#
# Input: TEST_EXECUTABLE, TEST_NAME_PREFIX, TEST_WORKING_DIR, TEST_TIMEOUT, CTEST_FILE.
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 120
  RESULT_VARIABLE result
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()

# A suite line is flush left and ends in a dot, optionally followed by a type comment
# ("Typed/0.  # TypeParam = int"); the indented lines below it are its tests.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([==[${TEST_NAME_PREFIX}.${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${TEST_NAME_PREFIX}.${suite}]==] PROPERTIES"
      " WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] TIMEOUT ${TEST_TIMEOUT})\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
