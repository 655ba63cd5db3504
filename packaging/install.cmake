# Installs the game as a Debian game is laid out, and packs it as a .deb:
#   lib/games/nelup/     the program with its six sound files and, with Wayland, its stand-in
#                        for the Vulkan loader (shell/wayland_surface.c), found beside itself
#   games/nelup          a launcher that runs the program there
#   share/applications/, share/metainfo/, share/icons/hicolor/NxN/apps/   desktop integration
#   share/man/man6/nelup.6.gz, share/doc/nelup/copyright and changelog.gz
# Packed, the same commit gives the same bytes (cpack_times.cmake).
include(GNUInstallDirs)

set(NELUP_APP_ID io.github.nelup.Nelup)
set(NELUP_PROGRAM_DIR lib/games/nelup)
set(NELUP_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS nelup RUNTIME DESTINATION ${NELUP_PROGRAM_DIR})
# A library the program loads by its path and never links against: not executable,
# as Debian wants a shared library.
if(NELUP_WAYLAND)
  install(TARGETS nelup_wayland_surface LIBRARY DESTINATION ${NELUP_PROGRAM_DIR}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# The sounds and icons are generated into assets/ and committed.
foreach(n 1 2 3)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/Nelup${n}.mid ${PROJECT_SOURCE_DIR}/assets/Nelup${n}.wav
          DESTINATION ${NELUP_PROGRAM_DIR})
endforeach()

foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icon-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${NELUP_APP_ID}.png)
endforeach()

install(PROGRAMS ${NELUP_PACKAGING_DIR}/nelup.sh DESTINATION games RENAME nelup)
install(FILES ${NELUP_PACKAGING_DIR}/${NELUP_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${NELUP_PACKAGING_DIR}/${NELUP_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${NELUP_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/nelup)

# Debian ships manual pages and changelogs compressed; -n keeps the build time out.
function(nelup_install_gzipped source destination)
  get_filename_component(name ${source} NAME)
  set(copy ${CMAKE_BINARY_DIR}/packaging/${name})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  add_custom_target(nelup_gzip_${name} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${destination})
endfunction()
nelup_install_gzipped(${NELUP_PACKAGING_DIR}/nelup.6 ${CMAKE_INSTALL_MANDIR}/man6)
nelup_install_gzipped(${NELUP_PACKAGING_DIR}/changelog ${CMAKE_INSTALL_DATAROOTDIR}/doc/nelup)

# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nelup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Nelup developers")
set(CPACK_PACKAGE_CONTACT "The Nelup developers <nelup@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade worm game with ten stages")
# The long description, in lines under 80 columns as Debian shows them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "The worm crawls across a black field by itself, in 32 headings; the player"
  "only turns it, with the arrow keys, the mouse buttons or a joystick. Eat ten"
  "golden swirls to clear a stage. Touch anything lit - an obstacle, the wall,"
  "the worm's own trail or the banner text - and the game is over."
  ""
  "Ten stages, then a congratulation screen. Japanese banners, General MIDI music.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/nelup/nelup)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not found by the library scan: the banners' font, and a General MIDI SoundFont behind
# the system's default-GM.sf2 link for the songs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-ipafont-mincho, timgm6mb-soundfont | fluid-soundfont-gm | sf2-soundfont-gm")
# On desktops that want the window to draw its own title bar (GNOME on Wayland),
# SDL draws it through libdecor, whose plugin is a package of its own.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libdecor-0-plugin-1-cairo")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The same commit packs to the same bytes: cpack takes its times from the last commit.
set(CPACK_NELUP_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${NELUP_PACKAGING_DIR}/cpack_times.cmake)
include(CPack)
