# The joystick calls on SDL2's joystick API.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
add_library(nelup_sdl_joystick STATIC ${CMAKE_CURRENT_LIST_DIR}/joystick_sdl.cpp)
target_include_directories(nelup_sdl_joystick PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(nelup_sdl_joystick PUBLIC PkgConfig::SDL2)
