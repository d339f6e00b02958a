# The first character's gauntlet charge (packs/PLSX.txt, "vq_gauntlet.dff"): the upgraded
# bubble bash leaves it stuck to what it struck, a pale grey ball 0.3 across its radius whose
# red colour multiplier blinks as its fuse runs out.
set(gauntlet_gen ${QV27_DEMO_GEN_DIR}/vq_gauntlet.dff)
add_custom_command(OUTPUT ${gauntlet_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/vq_gauntlet.dff 0.3 235 235 225 255
    DEPENDS rwmodel
    COMMENT "Writing the gauntlet charge")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${gauntlet_gen})
