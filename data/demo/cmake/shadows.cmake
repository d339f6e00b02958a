# The blob shadows' default texture (packs/BOOT.txt): "shadow_round", a soft white disc
# whose alpha falls to nothing at its rim, tinted black by the shadow quads' vertex colour.
set(shadows_gen ${QV27_DEMO_GEN_DIR}/shadow_round.rwtx)
add_custom_command(OUTPUT ${shadows_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel round ${QV27_DEMO_GEN_DIR}/shadow_round.rwtx shadow_round 16
    DEPENDS rwmodel
    COMMENT "Writing the blob shadows' texture")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${shadows_gen})
