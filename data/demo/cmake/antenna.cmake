# The antenna glow's texture (packs/DM01/antenna.txt): a small white square in 8888 colour,
# tinted by the glow's vertex colours.
set(antenna_gen ${QV27_DEMO_GEN_DIR}/antenna_glow.rwtx)
add_custom_command(OUTPUT ${antenna_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/antenna_glow.rwtx antenna_glow 8 8 255 255 255
            255 255 255 RGBA8
    DEPENDS rwmodel
    COMMENT "Writing the demo's antenna glow")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${antenna_gen})
