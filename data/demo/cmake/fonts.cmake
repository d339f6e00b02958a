# The font textures of the font pack (packs/FONT.txt): the three textures the built-in fonts
# are cut from, their glyphs rendered by the font baker from DejaVu Sans Bold.
set(fonts_gen ${QV27_DEMO_GEN_DIR}/font_vq.rwtx ${QV27_DEMO_GEN_DIR}/font1_vq.rwtx
    ${QV27_DEMO_GEN_DIR}/font_numbers.rwtx)
add_custom_command(OUTPUT ${fonts_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND fontbake ${QV27_DEMO_GEN_DIR} ${QV27_FONT_FILE}
    DEPENDS fontbake
    COMMENT "Baking the demo's fonts")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${fonts_gen})
