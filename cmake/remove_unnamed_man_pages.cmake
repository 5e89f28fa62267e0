# Removes the manual pages Doxygen writes for unnamed enumerations ("@0.3",
# "@1.3", ...): their values have pages of their own.
#   cmake -DDIRECTORY=<man3 directory> -P remove_unnamed_man_pages.cmake
file(GLOB unnamed ${DIRECTORY}/@*.3)
if(unnamed)
  file(REMOVE ${unnamed})
endif()
