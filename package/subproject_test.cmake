# Builds the project PARENT_SOURCE, which adds plane from PLANE_SOURCE as a
# subproject, with GoogleTest and Python kept out of reach: it must
# configure, build and test, list only its own tests, install only its own
# files, and find in its cache nothing of plane's but plane's own options.
# Then as a parent that installs and exports a library linking
# plane::geometry, with PLANE_INSTALL on: plane's header and CMake files
# are installed beside the parent's, which CONSUMER_SOURCE then builds
# against, and still no CPack or cache entry of plane's comes along. Then
# by FetchContent from an archive of the tree, checked by its SHA-256, and
# with FIND_PACKAGE_ARGS taking the installed plane first.
file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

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

# Fails unless the parent's build folder holds no CPack configuration and
# no cache entry that its build without plane lacks, but those that match
# `allowed`: plane's own options, and what the test itself sets.
cache_names(without ${WORK_DIR}/build_OFF)
function(check_polite build allowed)
  cache_names(names ${build})
  list(REMOVE_ITEM names ${without})
  list(FILTER names EXCLUDE REGEX "${allowed}")
  if(names)
    message(FATAL_ERROR "plane put into the parent's cache: ${names}")
  endif()
  if(EXISTS ${build}/CPackConfig.cmake OR EXISTS ${build}/CPackSourceConfig.cmake)
    message(FATAL_ERROR "plane brought CPack into the parent: ${build}/CPackConfig.cmake")
  endif()
endfunction()
check_polite(${build} "^(PLANE_|plane_)")
# What FetchContent and the tests below set themselves.
set(allowed "^(PLANE_|plane_|FETCHCONTENT_|CMAKE_FIND_USE_PACKAGE_REGISTRY$|CMAKE_PREFIX_PATH$)")

# A parent that installs and exports a library that links plane::geometry.
set(exporting ${WORK_DIR}/build_export)
set(prefix ${WORK_DIR}/prefix_export)
run(${CMAKE_COMMAND} -S ${PARENT_SOURCE} -B ${exporting} -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX} -DPLANE_SOURCE=${PLANE_SOURCE} -DPARENT_EXPORT=ON
  -DPLANE_INSTALL=ON ${unreachable})
run(${CMAKE_COMMAND} --build ${exporting})
run(${CMAKE_COMMAND} --install ${exporting} --prefix ${prefix})
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
# The parent's own files, and what package/members.txt says a parent
# installs of plane.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/members.txt parent_lines REGEX "^([^ ]*,)?parent(,[^ ]*)? ")
set(expected bin/parent share/cmake/parent/parentTargets.cmake)
foreach(line IN LISTS parent_lines)
  string(REGEX REPLACE "^[^ ]+ +" "" path "${line}")
  list(APPEND expected ${path})
endforeach()
list(SORT expected)
if(NOT installed STREQUAL "${expected}")
  message(FATAL_ERROR "the exporting parent installs ${installed}, not ${expected}")
endif()
check_polite(${exporting} "${allowed}")
run(${CMAKE_CTEST_COMMAND} --build-and-test ${CONSUMER_SOURCE} ${WORK_DIR}/consumer
  --build-generator ${GENERATOR} --build-makeprogram ${MAKE_PROGRAM}
  --build-options -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DEXPECTED_PREFIX=${prefix}
  --test-command ${WORK_DIR}/consumer/consumer)

# By FetchContent, from an archive of the tree made as a release's source
# archive is, checked by its SHA-256: built as a subproject where no plane
# is installed, and the installed one taken where there is.
# The tree's files: everything but build/ and .git/, which are never walked
# (build/ may hold a wine prefix whose drive links to /, or a Debian root
# being made), and no link followed out of the tree.
cmake_policy(SET CMP0009 NEW)
file(GLOB top LIST_DIRECTORIES true RELATIVE ${PLANE_SOURCE} ${PLANE_SOURCE}/*)
list(REMOVE_ITEM top build .git)
set(tree)
foreach(entry IN LISTS top)
  if(IS_DIRECTORY ${PLANE_SOURCE}/${entry} AND NOT IS_SYMLINK ${PLANE_SOURCE}/${entry})
    file(GLOB_RECURSE files RELATIVE ${PLANE_SOURCE} ${PLANE_SOURCE}/${entry}/*)
    list(APPEND tree ${files})
  else()
    list(APPEND tree ${entry})
  endif()
endforeach()
set(archive ${WORK_DIR}/plane-source.tar.gz)
run(${CMAKE_COMMAND} -E chdir ${PLANE_SOURCE} ${CMAKE_COMMAND} -E tar czf ${archive} -- ${tree})
file(SHA256 ${archive} hash)
foreach(installed_first OFF ON)
  set(fetching ${WORK_DIR}/build_fetch_${installed_first})
  set(prefix_path)
  if(installed_first)
    set(prefix_path -DCMAKE_PREFIX_PATH=${prefix})
  endif()
  run(${CMAKE_COMMAND} -S ${PARENT_SOURCE} -B ${fetching} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DPLANE_URL=file://${archive} -DPLANE_URL_HASH=${hash}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF ${prefix_path} ${unreachable})
  set(imported FALSE)
  if(installed_first)
    set(imported TRUE)
  endif()
  if(NOT output MATCHES "plane::geometry imported: ${imported}\n")
    message(FATAL_ERROR "FetchContent, with an installed plane ${installed_first}, "
      "did not say plane::geometry imported: ${imported}:\n${output}")
  endif()
  run(${CMAKE_COMMAND} --build ${fetching})
  run(${CMAKE_CTEST_COMMAND} --test-dir ${fetching} --output-on-failure)
  check_polite(${fetching} "${allowed}")
endforeach()
