# Run by CPack once it has installed what it packages into its working
# folder, for the Windows ZIP: the text files get CRLF line ends, as
# Windows' editors show them, each keeping its time.
if(NOT CPACK_GENERATOR STREQUAL "ZIP")
  return()
endif()
file(GLOB_RECURSE texts "${CPACK_TEMPORARY_DIRECTORY}/*.md" "${CPACK_TEMPORARY_DIRECTORY}/*.txt"
  "${CPACK_TEMPORARY_DIRECTORY}/*LICENSE")
foreach(text IN LISTS texts)
  file(READ ${text} content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  execute_process(COMMAND touch -r ${text} ${text}.time COMMAND_ERROR_IS_FATAL ANY)
  file(WRITE ${text} "${content}")
  execute_process(COMMAND touch -r ${text}.time ${text} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${text}.time)
endforeach()
