# The first character's first costume (packs/PLS1.txt), written by rwmodel: the body, a
# skinned figure in the character's own colours whose limbs the character's animations pose
# (the PLSX pack's table), and the small bone-less part the costume's other slots hold.
set(player_gen
    ${QV27_DEMO_GEN_DIR}/vq_body.dff
    ${QV27_DEMO_GEN_DIR}/vq_part.dff)
add_custom_command(OUTPUT ${player_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel figure ${QV27_DEMO_GEN_DIR}/vq_body.dff 200 40 40 230 180 130
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/vq_part.dff -0.1 0.9 -0.1 0.1 1.1 0.1 255 255 255 255
    DEPENDS rwmodel
    COMMENT "Writing the player's costume models")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${player_gen})
