# The window, its presenters, its event loop and timers, and the program itself.
# The window systems' own code goes in as each is chosen (NELUP_X11, NELUP_WAYLAND:
# the top CMakeLists.txt); the sources see each choice, and NELUP_SOUND's, as 1 or 0.

# A measurement build writes the first picture's time and every play tick's beside the
# program; the game itself keeps no such record.
option(NELUP_TICK_LOG "Write nelup-ticks.log beside the program (measurement builds only)" OFF)

add_library(nelup_window STATIC ${CMAKE_CURRENT_LIST_DIR}/window.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/video_driver.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/window_system.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/window_events.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/event_loop.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/quit_signals.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/tick_log.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/present.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/framebuffer_present.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/renderer_present.cpp)
nelup_export_folder(nelup_window shell)
target_link_libraries(nelup_window PUBLIC nelup_game nelup_surface nelup_sheet nelup_sound
                                          nelup_sdl_joystick PkgConfig::SDL2
                                   PRIVATE nelup_warnings)
target_compile_definitions(nelup_window PUBLIC NELUP_X11=$<BOOL:${NELUP_X11}>
                                               NELUP_WAYLAND=$<BOOL:${NELUP_WAYLAND}>
                                               NELUP_SOUND=$<BOOL:${NELUP_SOUND}>)
# Each window system's own code, or its stand-in that leaves all to SDL's driver.
if(NELUP_X11)
  target_sources(nelup_window PRIVATE ${CMAKE_CURRENT_LIST_DIR}/x11_window.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/x11_present.cpp)
  target_link_libraries(nelup_window PRIVATE PkgConfig::X11)
else()
  target_sources(nelup_window PRIVATE ${CMAKE_CURRENT_LIST_DIR}/no_x11_window.cpp)
endif()
if(NELUP_WAYLAND)
  # The keys SDL drops are named by its keyboard's keymap, read as SDL reads it
  # (libsdl2-dev brings xkbcommon).
  pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
  target_sources(nelup_window PRIVATE ${CMAKE_CURRENT_LIST_DIR}/wayland_window.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/wayland_present.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/wayland_keys.cpp)
  target_link_libraries(nelup_window PRIVATE PkgConfig::WAYLAND PkgConfig::XKBCOMMON)
  # The stand-in for the Vulkan loader that lets SDL make a Wayland window without GL
  # (wayland_surface.c says why): beside the program, which finds it there as it
  # finds its sound files.
  add_library(nelup_wayland_surface SHARED ${CMAKE_CURRENT_LIST_DIR}/wayland_surface.c)
  set_target_properties(nelup_wayland_surface PROPERTIES OUTPUT_NAME nelup-wayland-surface
                        LIBRARY_OUTPUT_DIRECTORY ${NELUP_RUNTIME_DIR} C_STANDARD 11
                        C_VISIBILITY_PRESET hidden)
  target_link_libraries(nelup_wayland_surface PRIVATE nelup_warnings)
  add_dependencies(nelup_window nelup_wayland_surface)
else()
  target_sources(nelup_window PRIVATE ${CMAKE_CURRENT_LIST_DIR}/no_wayland_window.cpp)
endif()

if(NELUP_TICK_LOG)
  target_compile_definitions(nelup_window PRIVATE NELUP_TICK_LOG)
endif()

# The command line; the version it reports is the project's.
add_library(nelup_options STATIC ${CMAKE_CURRENT_LIST_DIR}/options.cpp)
nelup_export_folder(nelup_options shell)
target_link_libraries(nelup_options PRIVATE nelup_warnings)
target_compile_definitions(nelup_options PRIVATE NELUP_VERSION="${PROJECT_VERSION}")

add_executable(nelup ${CMAKE_CURRENT_LIST_DIR}/main.cpp
                     ${CMAKE_CURRENT_LIST_DIR}/keymap_layout_guard.cpp)
target_link_libraries(nelup PRIVATE nelup_window nelup_options nelup_warnings ${CMAKE_DL_LIBS})
# The keymap lookup the program stands in for libxkbcommon's, for SDL.
target_link_options(nelup PRIVATE "LINKER:--dynamic-list=${CMAKE_CURRENT_LIST_DIR}/exported.list")
set_property(TARGET nelup APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/exported.list)
set_target_properties(nelup PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${NELUP_RUNTIME_DIR})
