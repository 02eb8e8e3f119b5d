# Run by CPack once it has made its packages: an archive lists its members
# in the order the file system gave them, and records who built it, so each
# is rewritten with its members sorted and owned by root.
if(NOT CPACK_PLANE_PYTHON)
  message(FATAL_ERROR "Packaging needs Python 3, which CMake did not find")
endif()
execute_process(
  COMMAND ${CPACK_PLANE_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/normalize_archive.py ${CPACK_PACKAGE_FILES}
  COMMAND_ERROR_IS_FATAL ANY)
