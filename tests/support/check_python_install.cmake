# Installs the Python package with pip into TARGET as a user would (pip's
# isolated build, no package index reachable), then imports it from there.
#   cmake -DPYTHON=... -DSOURCE=<python dir> -DTARGET=<dir> -P check_python_install.cmake
file(REMOVE_RECURSE ${TARGET})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=PIP_FIND_LINKS --unset=PIP_INDEX_URL PIP_DISABLE_PIP_VERSION_CHECK=1
          ${PYTHON} -m pip install --no-index --target ${TARGET} ${SOURCE}
  RESULT_VARIABLE installed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "pip install failed:\n${output}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${TARGET} PYTHONDONTWRITEBYTECODE=1
          ${PYTHON} -c "import corvane, sys; assert corvane.__file__.startswith(sys.argv[1]), corvane.__file__; print(corvane.__version__)" ${TARGET}
  RESULT_VARIABLE imported OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT imported EQUAL 0)
  message(FATAL_ERROR "the installed package does not import:\n${output}")
endif()
file(REMOVE_RECURSE ${TARGET})
message(STATUS "installed and imported corvane ${output}")
