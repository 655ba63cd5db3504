# The game without a window, for the tests, the replay runner and the benchmarks.
add_library(nelup_headless STATIC ${CMAKE_CURRENT_LIST_DIR}/headless.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/recording_platform.cpp)
nelup_export_folder(nelup_headless shell)
target_link_libraries(nelup_headless PUBLIC nelup_game nelup_surface nelup_sheet
                                      PRIVATE nelup_warnings nelup_fnv1a)
