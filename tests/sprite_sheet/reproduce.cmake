# Runs the picture generator into an empty folder and checks that every file
# it writes is byte for byte the one committed in assets/.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${SHEETGEN} ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "sheetgen failed: ${result}")
endif()
set(files sprites.png sprites-preview.png icon-16.png icon-32.png icon-48.png icon-64.png
          icon-128.png icon-256.png)
foreach(name IN LISTS files)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${name} ${ASSETS}/${name}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${name} differs from assets/${name}: rerun sheetgen_assets")
  endif()
endforeach()
file(GLOB written RELATIVE ${OUT} ${OUT}/*)
list(LENGTH written count)
if(NOT count EQUAL 8)
  message(FATAL_ERROR "sheetgen wrote ${count} files, expected 8: ${written}")
endif()
message(STATUS "all ${count} pictures match assets/")
