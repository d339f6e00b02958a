# The out-of-bounds rescue's hand (packs/DM01/oob.txt), written by rwmodel: a flat open hand
# in a skin colour, prelit, so that it shows as an overlay without lights.
set(oob_gen ${QV27_DEMO_GEN_DIR}/hand.dff)
add_custom_command(OUTPUT ${oob_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel hand ${QV27_DEMO_GEN_DIR}/hand.dff 236 188 150
    DEPENDS rwmodel
    COMMENT "Writing the rescue's hand")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${oob_gen})
