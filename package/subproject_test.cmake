# Builds the project PARENT_SOURCE, which adds plane from PLANE_SOURCE as a
# subproject, with GoogleTest and Python kept out of reach: it must
# configure, build and test, list only its own tests, install only its own
# files, and find in its cache nothing of plane's but plane's own options.
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# The names in a build folder's cache.
function(cache_names result build)
  file(STRINGS ${build}/CMakeCache.txt lines REGEX "^[A-Za-z_][A-Za-z0-9_./+-]*:")
  list(TRANSFORM lines REPLACE ":.*" "")
  set(${result} ${lines} PARENT_SCOPE)
endfunction()

set(unreachable
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_Python=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
foreach(with ON OFF)
  run(${CMAKE_COMMAND} -S ${PARENT_SOURCE} -B ${WORK_DIR}/build_${with} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DPLANE_SOURCE=${PLANE_SOURCE} -DWITH_PLANE=${with}
    ${unreachable})
endforeach()
set(build ${WORK_DIR}/build_ON)
run(${CMAKE_COMMAND} --build ${build})
run(${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)

run(${CMAKE_CTEST_COMMAND} --test-dir ${build} -N)
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" tests "${output}")
if(NOT tests MATCHES "^Test +#1: parent_runs$")
  message(FATAL_ERROR "the parent's ctest lists more than its own test: ${tests}")
endif()

run(${CMAKE_COMMAND} --install ${build} --prefix ${WORK_DIR}/prefix)
file(GLOB_RECURSE installed RELATIVE ${WORK_DIR}/prefix ${WORK_DIR}/prefix/*)
if(NOT installed STREQUAL "bin/parent")
  message(FATAL_ERROR "the parent's install holds more than its own files: ${installed}")
endif()

cache_names(with ${WORK_DIR}/build_ON)
cache_names(without ${WORK_DIR}/build_OFF)
list(REMOVE_ITEM with ${without})
list(FILTER with EXCLUDE REGEX "^(PLANE_|plane_)")
if(with)
  message(FATAL_ERROR "plane put into the parent's cache: ${with}")
endif()
