# The raster surface of the play field and its text: pixels, sprites, boxes and glyphs.
find_package(Freetype REQUIRED)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

add_library(nelup_surface STATIC ${CMAKE_CURRENT_LIST_DIR}/surface.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/text.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/pixel_copy.cpp)
nelup_export_folder(nelup_surface shell)
target_link_libraries(nelup_surface PUBLIC nelup_game_headers
                                    PRIVATE nelup_warnings Freetype::Freetype PkgConfig::FONTCONFIG)
