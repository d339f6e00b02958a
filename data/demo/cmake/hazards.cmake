# The hazards' corner's models and the lightning texture (packs/DM01/hazards.txt): the electric
# generator (a dark blue-grey cabinet), the two posts the bolt runs between (thin grey poles)
# and the vent's grate (a dark plate on the floor); the texture "lightning" that every bolt
# draws with (white, a glowing band along the strip's middle).
set(hazards_gen
    ${QV27_DEMO_GEN_DIR}/hazards_generator.dff
    ${QV27_DEMO_GEN_DIR}/hazards_post.dff
    ${QV27_DEMO_GEN_DIR}/hazards_grate.dff
    ${QV27_DEMO_GEN_DIR}/lightning.rwtx)
add_custom_command(OUTPUT ${hazards_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/hazards_generator.dff -0.45 0 -0.45 0.45 1.3 0.45
            70 80 110 255
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/hazards_post.dff -0.1 0 -0.1 0.1 1.3 0.1
            150 150 160 255
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/hazards_grate.dff -0.8 0 -0.8 0.8 0.04 0.8
            55 55 60 255
    COMMAND rwmodel band ${QV27_DEMO_GEN_DIR}/lightning.rwtx lightning 32
    DEPENDS rwmodel
    COMMENT "Writing the hazards' models and the lightning texture")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${hazards_gen})
