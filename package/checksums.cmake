# Run by CPack once it has made its packages (CPACK_PACKAGE_FILES, still in
# its working folder): writes their SHA-256 sums, and that of point.exe.sig
# when sign.cmake wrote one, to SHA256SUMS in the packages folder, where
# they go, as `sha256sum -c` reads it, keeping the lines of other packages
# still in that folder.
set(folder ${CPACK_PACKAGE_DIRECTORY})
foreach(package IN LISTS CPACK_PACKAGE_FILES CPACK_PLANE_SIGNATURE)
  get_filename_component(name ${package} NAME)
  file(SHA256 ${package} sum)
  set(sum_of_${name} ${sum})
  list(APPEND names ${name})
endforeach()
set(sums ${folder}/${CPACK_PLANE_SUMS_NAME})
if(EXISTS ${sums})
  file(STRINGS ${sums} lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([0-9a-f]+)  (.+)$" AND NOT CMAKE_MATCH_2 IN_LIST names
       AND EXISTS ${folder}/${CMAKE_MATCH_2})
      set(sum_of_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
      list(APPEND names ${CMAKE_MATCH_2})
    endif()
  endforeach()
endif()
list(SORT names)
set(text "")
foreach(name IN LISTS names)
  string(APPEND text "${sum_of_${name}}  ${name}\n")
endforeach()
file(WRITE ${sums} "${text}")
