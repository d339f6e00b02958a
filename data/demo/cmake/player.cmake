# The first character's first costume (packs/PLS1.txt), written by rwmodel: the body, a
# skinned figure in the character's own colours whose limbs the character's animations pose
# (the PLSX pack's table), and the small bone-less part the costume's other slots hold; for
# the bungee the waistband (the cord part) and the pants' elastic: a white tube on a chain of
# 35 bones, its lower end on the figure's hips bone (1, joint at 0.95 high) at the back of the
# waist, its upper end on bone 33 (the pants' matrix 34), which the bungee puts on the hook.
set(player_gen
    ${QV27_DEMO_GEN_DIR}/vq_body.dff
    ${QV27_DEMO_GEN_DIR}/vq_part.dff
    ${QV27_DEMO_GEN_DIR}/vq_waistband.dff
    ${QV27_DEMO_GEN_DIR}/vq_pants.dff)
add_custom_command(OUTPUT ${player_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel figure ${QV27_DEMO_GEN_DIR}/vq_body.dff 200 40 40 230 180 130
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/vq_part.dff -0.1 0.9 -0.1 0.1 1.1 0.1 255 255 255 255
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/vq_waistband.dff -0.23 0.93 -0.15 0.23 1.03 0.15 240 240 240 255
    COMMAND rwmodel cord ${QV27_DEMO_GEN_DIR}/vq_pants.dff 35 1 0 0.95 0 0 1.0 -0.1 33 0 2.0 -0.1 0.08 255 255 255 255
    DEPENDS rwmodel
    COMMENT "Writing the player's costume models")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${player_gen})

# The first character's effect texture (packs/PLSX.txt): "fx_spawn_appear", the band the
# upgraded bash's and bowl's explosion rings draw (white, opaque along its middle and fading
# to its edges across the ring's width, repeating round it).
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/fx_spawn_appear.rwtx
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel band ${QV27_DEMO_GEN_DIR}/fx_spawn_appear.rwtx fx_spawn_appear 32
    DEPENDS rwmodel
    COMMENT "Writing the player's effect texture")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/fx_spawn_appear.rwtx)
