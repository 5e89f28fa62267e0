# Compares the symbols a shared library exports with the expected list, and
# checks that each carries the library's version node.
#   cmake -DLIBRARY=<library> -DEXPECTED=<list file> -DVERSION=<node> [-DSTRICT=ON]
#         -P check_exports.cmake
# Every defined dynamic symbol counts, whatever its kind (functions, data,
# weak and unique template instantiations, type information), except the
# absolute symbol that names a version node. STRICT also fails when an
# expected symbol is missing.
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(exported "")
set(unversioned "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[0-9a-f]* ([A-Za-z]) ([^ ]+)$")
    continue()
  endif()
  set(kind ${CMAKE_MATCH_1})
  set(symbol ${CMAKE_MATCH_2})
  if(kind STREQUAL "A")
    continue()  # a version node
  endif()
  string(REGEX REPLACE "@.*$" "" name "${symbol}")
  list(APPEND exported ${name})
  if(NOT symbol STREQUAL "${name}@@${VERSION}")
    list(APPEND unversioned ${symbol})
  endif()
endforeach()
list(SORT exported)
file(STRINGS ${EXPECTED} expected)
list(SORT expected)
set(missing ${expected})
list(REMOVE_ITEM missing ${exported})
set(extra ${exported})
list(REMOVE_ITEM extra ${expected})
if(extra OR (STRICT AND missing))
  message(FATAL_ERROR "exported symbols differ\nmissing: ${missing}\nunexpected: ${extra}")
endif()
if(unversioned)
  message(FATAL_ERROR "exported without the version node ${VERSION}: ${unversioned}")
endif()
list(LENGTH exported count)
message(STATUS "${count} symbols exported under ${VERSION}, as expected")
