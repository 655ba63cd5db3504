# Music and effects: FluidSynth's MIDI player and the WAV effects, mixed by SDL2_mixer;
# alsa-lib and GLib only to keep their error reports off stderr.
# The six sound files are put beside the program.
# Without those libraries (NELUP_SOUND off: the top CMakeLists.txt) the game is built
# silent: no Sound at all, and no sound files.
if(NOT NELUP_SOUND)
  add_library(nelup_sound STATIC ${CMAKE_CURRENT_LIST_DIR}/sound_null.cpp)
  nelup_export_folder(nelup_sound devices)
  target_link_libraries(nelup_sound PRIVATE nelup_warnings)
  return()
endif()
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)

add_library(nelup_sound STATIC ${CMAKE_CURRENT_LIST_DIR}/sound.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/old_renderings.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/midi_service.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/synthesiser.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/midi_file.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/soundfont_subset.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/sound_file.cpp)
nelup_export_folder(nelup_sound devices)
target_link_libraries(nelup_sound PUBLIC PkgConfig::SDL2 PkgConfig::SDL2_MIXER
                                         PkgConfig::FLUIDSYNTH PRIVATE nelup_warnings
                                         PkgConfig::ALSA PkgConfig::GLIB)

set(nelup_sound_files)
foreach(name IN ITEMS Nelup1.mid Nelup2.mid Nelup3.mid Nelup1.wav Nelup2.wav Nelup3.wav)
  add_custom_command(
    OUTPUT ${NELUP_RUNTIME_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${NELUP_RUNTIME_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/assets/${name}
            ${NELUP_RUNTIME_DIR}/${name}
    DEPENDS ${PROJECT_SOURCE_DIR}/assets/${name}
    COMMENT "Putting ${name} beside the program")
  list(APPEND nelup_sound_files ${NELUP_RUNTIME_DIR}/${name})
endforeach()
add_custom_target(nelup_sound_files ALL DEPENDS ${nelup_sound_files})
add_dependencies(nelup_sound nelup_sound_files)
