# The cruise bubble (packs/PLSX.txt), written by rwmodel: the bubble missile, a pale blue
# ball 0.3 across its radius on the first of nine bones (its animations, anims/cb_*.txt, move
# only that one), and the first character's wand, a thin stick held out at his right side in
# the body's frame.
set(cruise_gen
    ${QV27_DEMO_GEN_DIR}/cruise_bubble.dff
    ${QV27_DEMO_GEN_DIR}/vq_wand.dff)
add_custom_command(OUTPUT ${cruise_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel bubble ${QV27_DEMO_GEN_DIR}/cruise_bubble.dff 0.3 9 150 210 255 255
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/vq_wand.dff -0.34 1.02 0.05 -0.28 1.08 0.75 250 220 60 255
    DEPENDS rwmodel
    COMMENT "Writing the cruise bubble and the wand")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${cruise_gen})
