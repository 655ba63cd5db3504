# The raster surface of the play field and its text: pixels, sprites, boxes and glyphs.
find_package(Freetype REQUIRED)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

add_library(nelup_surface STATIC ${CMAKE_CURRENT_LIST_DIR}/surface.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/text.cpp)
target_include_directories(nelup_surface PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(nelup_surface PRIVATE Freetype::Freetype PkgConfig::FONTCONFIG)
