# Installs the build into a fresh prefix, builds EXAMPLE against the installed
# package's corvaneC::cxx target and runs it in WORK; its output must be
# EXPECTED.
#   cmake -DBUILD=<build dir> -DWORK=<dir> -DEXAMPLE=<source> -DEXPECTED=<text>
#         -DFLAGS=<compiler flags> -DGENERATOR=<generator> -P check_cxx_package.cmake
file(REMOVE_RECURSE ${WORK})
function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE failed
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "${what} failed:\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()
file(MAKE_DIRECTORY ${WORK})
run("install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix)
run("configure" ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/package_consumer -B ${WORK}/build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${WORK}/prefix -DEXAMPLE=${EXAMPLE} "-DCMAKE_CXX_FLAGS=${FLAGS}")
run("build" ${CMAKE_COMMAND} --build ${WORK}/build)
run("the example" ${WORK}/build/consumer)
if(NOT output STREQUAL EXPECTED)
  message(FATAL_ERROR "the example printed:\n${output}\ninstead of:\n${EXPECTED}")
endif()
file(REMOVE_RECURSE ${WORK})
