# The sprite sheet and the window icons: their PNG bytes are assembled into the
# library, so the program has its pictures wherever it is copied.
find_package(PNG REQUIRED)

set(NELUP_ASSETS_DIR ${PROJECT_SOURCE_DIR}/assets)
set(nelup_sheet_pngs
    ${NELUP_ASSETS_DIR}/sprites.png
    ${NELUP_ASSETS_DIR}/icon-16.png
    ${NELUP_ASSETS_DIR}/icon-32.png
    ${NELUP_ASSETS_DIR}/icon-48.png
    ${NELUP_ASSETS_DIR}/icon-64.png
    ${NELUP_ASSETS_DIR}/icon-128.png
    ${NELUP_ASSETS_DIR}/icon-256.png)

add_library(nelup_sheet STATIC ${CMAKE_CURRENT_LIST_DIR}/sprite_sheet.cpp)
nelup_export_folder(nelup_sheet shell)
target_link_libraries(nelup_sheet PUBLIC nelup_game_headers PRIVATE nelup_warnings PNG::PNG)
target_compile_definitions(nelup_sheet PRIVATE NELUP_ASSETS_DIR="${NELUP_ASSETS_DIR}")
# The pictures are pulled in by the assembler: rebuild whenever one of them changes.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/sprite_sheet.cpp PROPERTIES
                            OBJECT_DEPENDS "${nelup_sheet_pngs}")
