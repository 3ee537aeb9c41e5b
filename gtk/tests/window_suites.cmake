# Run after gtk_tests is built: lists its window-test suites (named Gtk*) and
# writes one CTest entry per suite, each under its own display, so ctest runs
# them in parallel and a failure names its suite.
# In: TEST_EXECUTABLE, RUNNER, OUTPUT, TIMEOUT.
execute_process(COMMAND ${TEST_EXECUTABLE} --gtest_list_tests --gtest_filter=Gtk*
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status})")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # Suite lines stand at the start of the line and end with a dot.
  if(line MATCHES "^(Gtk[A-Za-z0-9_]*)\\.")
    set(suite ${CMAKE_MATCH_1})
    string(APPEND script
      "add_test(${suite} [==[${RUNNER}]==] [==[${TEST_EXECUTABLE}]==] --gtest_filter=${suite}.*)\n"
      "set_tests_properties(${suite} PROPERTIES TIMEOUT ${TIMEOUT} LABELS window)\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${script}")
