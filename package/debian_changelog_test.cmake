# Fails unless the newest entry of the Debian changelog CHANGELOG is of the
# project's VERSION: VERSION-REVISION, with or without an epoch, the
# revision any that Debian gives it (1, an NMU's 1.1, a backport's
# 1~bpo13+1, a binNMU's 1+b1, a stable update's 1+deb13u1).
file(STRINGS ${CHANGELOG} first LIMIT_COUNT 1)
if(NOT first MATCHES "^plane \\(([^) ]+)\\) ")
  message(FATAL_ERROR "${CHANGELOG} does not start with an entry for plane: ${first}")
endif()
set(debian_version ${CMAKE_MATCH_1})
if(NOT debian_version MATCHES "^([0-9]+:)?(.+)-([0-9A-Za-z][0-9A-Za-z.+~]*)$")
  message(FATAL_ERROR "${CHANGELOG} is at ${debian_version}, which has no Debian revision: "
    "plane is packaged from its source archive, as ${VERSION}-1")
endif()
if(NOT CMAKE_MATCH_2 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG} is at ${debian_version}, of upstream version "
    "${CMAKE_MATCH_2}, and the project at ${VERSION}")
endif()
