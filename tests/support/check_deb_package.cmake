# Builds the Debian package of a build, unpacks it into a scratch root (never
# into the system), checks what it depends on, and builds and runs a program
# against the unpacked headers and libraries alone.
#   cmake -DBUILD=<build dir> -DWORK=<dir> -DEXAMPLE=<C source> -DEXPECTED=<file>
#         -DCOMPILER=<C compiler> -DFLAGS=<compiler flags> -P check_deb_package.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/run)
function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK}/run RESULT_VARIABLE failed
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "${what} failed:\n${output}${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

run("cpack" ${CMAKE_COMMAND} -E chdir ${BUILD} cpack -G DEB -B ${WORK}/package)
file(GLOB packages ${WORK}/package/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack wrote ${count} packages: ${packages}")
endif()

# A clean machine gets the run-time libraries through the package's dependencies.
run("dpkg-deb" dpkg-deb --field ${packages} Depends)
foreach(needed liblmdb libsodium libxxhash libc6)
  if(NOT output MATCHES "${needed}")
    message(FATAL_ERROR "the package does not depend on ${needed}: ${output}")
  endif()
endforeach()

set(root ${WORK}/root)
run("dpkg -x" dpkg -x ${packages} ${root})
set(libdir ${root}/usr/lib)
if(NOT EXISTS ${libdir}/libcorvaneC.so.1 OR NOT EXISTS ${libdir}/libenginelink.so)
  message(FATAL_ERROR "the package holds no libraries in /usr/lib")
endif()
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR} ${libdir}/pkgconfig)
run("pkg-config" pkg-config --cflags --libs corvaneC)
separate_arguments(package_flags UNIX_COMMAND "${output}")
separate_arguments(extra_flags UNIX_COMMAND "${FLAGS}")
run("the build" ${COMPILER} ${extra_flags} -std=c11 ${EXAMPLE} ${package_flags} -o ${WORK}/program)

# The program runs on the unpacked libraries: libcorvaneC from the loader's
# path, the engine beside it through libcorvaneC's own $ORIGIN.
set(ENV{LD_LIBRARY_PATH} ${libdir})
run("ldd" ldd ${WORK}/program)
foreach(library libcorvaneC.so.1 libenginelink.so)
  if(NOT output MATCHES "${library} => ${libdir}/${library}")
    message(FATAL_ERROR "${library} is not taken from the package:\n${output}")
  endif()
endforeach()
run("the program" ${WORK}/program)
file(READ ${EXPECTED} expected)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "the program printed:\n${output}\ninstead of:\n${expected}")
endif()
file(REMOVE_RECURSE ${WORK})
