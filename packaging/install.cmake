# Installs the game as a Debian game is laid out, with any prefix:
#   games/nelup                 the program
#   share/games/nelup/          its six sound files
#   lib/<triplet>/nelup/        its stand-in for the Vulkan loader (shell/wayland_surface.c)
#   share/applications/, share/metainfo/, share/icons/hicolor/NxN/apps/   desktop integration
#   share/man/man6/nelup.6.gz, share/doc/nelup/copyright and changelog.gz
# The Debian package (debian/) is made of this tree.
include(GNUInstallDirs)

set(NELUP_APP_ID io.github.nelup.Nelup)
set(NELUP_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(NELUP_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/debian)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS nelup RUNTIME DESTINATION ${NELUP_INSTALL_PROGRAM_DIR})
# A library the program loads by its path and never links against: not executable,
# as Debian wants a shared library. A build without Wayland has none.
if(TARGET nelup_wayland_surface)
  install(TARGETS nelup_wayland_surface LIBRARY DESTINATION ${NELUP_INSTALL_LIBRARIES_DIR}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# The sounds and icons are generated into assets/ and committed.
foreach(n 1 2 3)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/Nelup${n}.mid ${PROJECT_SOURCE_DIR}/assets/Nelup${n}.wav
          DESTINATION ${NELUP_INSTALL_DATA_DIR})
endforeach()

foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icon-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${NELUP_APP_ID}.png)
endforeach()

install(FILES ${NELUP_PACKAGING_DIR}/${NELUP_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${NELUP_PACKAGING_DIR}/${NELUP_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${NELUP_DEBIAN_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/nelup)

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
nelup_install_gzipped(${NELUP_DEBIAN_DIR}/changelog ${CMAKE_INSTALL_DATAROOTDIR}/doc/nelup)
