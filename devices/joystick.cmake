# The joystick calls on SDL2's joystick API.
add_library(nelup_sdl_joystick STATIC ${CMAKE_CURRENT_LIST_DIR}/joystick_sdl.cpp)
nelup_export_folder(nelup_sdl_joystick devices)
target_link_libraries(nelup_sdl_joystick PUBLIC nelup_game_headers PkgConfig::SDL2
                                         PRIVATE nelup_warnings)
