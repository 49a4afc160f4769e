# Fails when a source under FOLDER includes a header of the area FORBIDDEN: an area that another
# builds on must not reach back into it.
#   cmake -DFOLDER=<dir> -DFORBIDDEN=<area> -P CheckLayering.cmake
file(GLOB_RECURSE _sources "${FOLDER}/*.cpp" "${FOLDER}/*.h")
set(_found "")
foreach(_source IN LISTS _sources)
  file(STRINGS "${_source}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${FORBIDDEN}/")
  foreach(_include IN LISTS _includes)
    list(APPEND _found "${_source}: ${_include}")
  endforeach()
endforeach()
if(_found)
  list(JOIN _found "\n" _lines)
  message(FATAL_ERROR "${FOLDER} must not include ${FORBIDDEN}/:\n${_lines}")
endif()
list(LENGTH _sources _count)
if(_count EQUAL 0)
  message(FATAL_ERROR "no sources under ${FOLDER}")
endif()
