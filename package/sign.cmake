# Run by CPack once it has installed what it packages into its working
# folder, for the Windows ZIP: with PLANE_SIGN_CERT and PLANE_SIGN_KEY in
# the environment (and PLANE_SIGN_PASS_FILE, PLANE_SIGN_TIMESTAMP_URL when
# given), Authenticode-signs bin/point.exe there, SHA-256, at the release's
# time, and writes its detached signature, point.exe.sig, beside the
# packages; with PLANE_ATTACH_SIGNATURE naming such a signature instead,
# and PLANE_ATTACH_CAFILE the certificates it must verify against, attaches
# it, so that a rebuild gives the released ZIP. Without either,
# the ZIP holds point.exe as built.
if(NOT CPACK_GENERATOR STREQUAL "ZIP")
  return()
endif()
file(GLOB_RECURSE program "${CPACK_TEMPORARY_DIRECTORY}/point.exe")
set(signed ${CPACK_TEMPORARY_DIRECTORY}/point.exe.signed)
set(time_of ${CPACK_TEMPORARY_DIRECTORY}/point.exe.time)

if(DEFINED ENV{PLANE_SIGN_CERT} OR DEFINED ENV{PLANE_SIGN_KEY})
  set(command sign -certs $ENV{PLANE_SIGN_CERT} -key $ENV{PLANE_SIGN_KEY})
  if(DEFINED ENV{PLANE_SIGN_PASS_FILE})
    list(APPEND command -readpass $ENV{PLANE_SIGN_PASS_FILE})
  endif()
  list(APPEND command -h sha256 -time $ENV{SOURCE_DATE_EPOCH})
  if(DEFINED ENV{PLANE_SIGN_TIMESTAMP_URL})
    list(APPEND command -ts $ENV{PLANE_SIGN_TIMESTAMP_URL})
  endif()
elseif(DEFINED ENV{PLANE_ATTACH_SIGNATURE})
  set(command attach-signature -sigin $ENV{PLANE_ATTACH_SIGNATURE}
    -CAfile $ENV{PLANE_ATTACH_CAFILE})
else()
  return()
endif()
if(NOT program)
  message(FATAL_ERROR "No point.exe in ${CPACK_TEMPORARY_DIRECTORY} to sign")
endif()
find_program(osslsigncode osslsigncode REQUIRED)

# The signed bytes go into the file CPack installed, which keeps its
# permissions and its time.
execute_process(COMMAND touch -r ${program} ${time_of} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${osslsigncode} ${command} -in ${program} -out ${signed}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "osslsigncode ${command} failed:\n${output}")
endif()
execute_process(COMMAND cp ${signed} ${program} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND touch -r ${time_of} ${program} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${signed} ${time_of})
if(command MATCHES "^sign;")
  file(MAKE_DIRECTORY ${CPACK_PACKAGE_DIRECTORY})
  execute_process(
    COMMAND ${osslsigncode} extract-signature -in ${program}
      -out ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PLANE_SIGNATURE_NAME}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  set(CPACK_PLANE_SIGNATURE ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PLANE_SIGNATURE_NAME})
endif()
