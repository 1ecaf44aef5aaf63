# The window's SVG icons and fonts, compiled into the plug-in as the BinaryData namespace. The
# fonts are not in the repository: tools/deps.sh (tools/fetch-fonts.sh) puts them into
# OSTREVAN_FONT_DIR.

set(OSTREVAN_FONT_DIR "${PROJECT_SOURCE_DIR}/.deps/fonts" CACHE PATH "Folder holding the window's fonts")

set(_ostrevan_fonts
    D-DIN.otf D-DIN-Bold.otf D-DINExp.otf
    JetBrainsMono-Regular.ttf JetBrainsMono-Bold.ttf
    IBMPlexSansJP-Regular.ttf IBMPlexSansJP-Bold.ttf)

set(_ostrevan_icons
    undo_icon.svg redo_icon.svg icon_reset.svg icon_lock.svg icon_unlock.svg icon_link.svg icon_bypass.svg
    panel-left.svg brand_logo.svg title_text.svg)

set(_ostrevan_resources)
foreach(font IN LISTS _ostrevan_fonts)
    if(NOT EXISTS "${OSTREVAN_FONT_DIR}/${font}")
        message(FATAL_ERROR "The font ${font} is missing from ${OSTREVAN_FONT_DIR}. Run tools/deps.sh (or "
                            "tools/fetch-fonts.sh) first, or point OSTREVAN_FONT_DIR at a folder holding it.")
    endif()
    list(APPEND _ostrevan_resources "${OSTREVAN_FONT_DIR}/${font}")
endforeach()

foreach(icon IN LISTS _ostrevan_icons)
    list(APPEND _ostrevan_resources "${PROJECT_SOURCE_DIR}/resources/icons/${icon}")
endforeach()

juce_add_binary_data(OstrevanResources
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${_ostrevan_resources})

set_target_properties(OstrevanResources PROPERTIES POSITION_INDEPENDENT_CODE ON)
