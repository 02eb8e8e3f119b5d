# Builds plane with its module (PLANE_MODULE) by the compiler CXX, installs
# it into a prefix under WORK_DIR, then builds and runs the project
# CONSUMER_SOURCE against it, which imports the module, includes the header
# beside it, and wraps the header in a module of its own.
file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} -S ${PLANE_SOURCE} -B ${WORK_DIR}/plane -G Ninja
  -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
  -DPLANE_MODULE=ON -DPLANE_BUILD_PROGRAM=OFF -DPLANE_BUILD_TESTING=OFF)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/plane)
run(${CMAKE_COMMAND} --install ${WORK_DIR}/plane --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${WORK_DIR}/consumer -G Ninja
  -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
foreach(program imports includes_and_imports imports_wrapped)
  run(${WORK_DIR}/consumer/${program})
endforeach()
