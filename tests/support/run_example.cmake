# Runs an example program in a fresh directory and compares what it prints
# with the expected output.
#   cmake -DPROGRAM=<program> -DEXPECTED=<file> -DWORK=<dir> [-DDIRECTORY_ARGUMENT=ON]
#         -P run_example.cmake
# With DIRECTORY_ARGUMENT the program gets the directory as its argument, and
# the directory's path in its output reads DIRECTORY; otherwise it runs in
# the directory.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(arguments "")
if(DIRECTORY_ARGUMENT)
  set(arguments ${WORK})
endif()
execute_process(COMMAND ${PROGRAM} ${arguments} WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "${PROGRAM} failed (${failed}):\n${output}${errors}")
endif()
if(DIRECTORY_ARGUMENT)
  string(REPLACE "${WORK}" "DIRECTORY" output "${output}")
endif()
file(READ ${EXPECTED} expected)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} printed:\n${output}\ninstead of:\n${expected}")
endif()
file(REMOVE_RECURSE ${WORK})
