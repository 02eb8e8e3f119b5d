# Fails unless the newest entry of the Debian changelog CHANGELOG is for
# VERSION.
file(STRINGS ${CHANGELOG} first LIMIT_COUNT 1)
if(NOT first MATCHES "^plane \\(([^)]+)\\) ")
  message(FATAL_ERROR "${CHANGELOG} does not start with an entry for plane: ${first}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG} is at ${CMAKE_MATCH_1}, the project at ${VERSION}")
endif()
