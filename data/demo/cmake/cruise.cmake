# The cruise bubble (packs/PLSX.txt), written by rwmodel: the bubble missile, a pale blue
# ball 0.3 across its radius on the first of nine bones (its animations, anims/cb_*.txt, move
# only that one), and the first character's wand, a thin stick held out at his right side in
# the body's frame. The missile overlay's three flat models, a unit square each (drawn into
# their screen rectangles): the reticle (a green ring), the target marker (an orange ring)
# and the speed-lines frame (pale blue dashes down its sides, which the overlay scrolls).
# The ring texture is also the blast's rings ("fx_ring"); the bubble's two layers are a
# pastel film ("rainbowfilm_smooth32") and a white glow toward its edge ("gloss_edge").
set(cruise_gen
    ${QV27_DEMO_GEN_DIR}/cruise_bubble.dff
    ${QV27_DEMO_GEN_DIR}/vq_wand.dff
    ${QV27_DEMO_GEN_DIR}/cb_ring.rwtx
    ${QV27_DEMO_GEN_DIR}/cb_streaks.rwtx
    ${QV27_DEMO_GEN_DIR}/cb_film.rwtx
    ${QV27_DEMO_GEN_DIR}/cb_gloss.rwtx
    ${QV27_DEMO_GEN_DIR}/cb_reticle.dff
    ${QV27_DEMO_GEN_DIR}/cb_target.dff
    ${QV27_DEMO_GEN_DIR}/cb_frame.dff)
add_custom_command(OUTPUT ${cruise_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel bubble ${QV27_DEMO_GEN_DIR}/cruise_bubble.dff 0.3 9 150 210 255 255
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/vq_wand.dff -0.34 1.02 0.05 -0.28 1.08 0.75 250 220 60 255
    COMMAND rwmodel ringline ${QV27_DEMO_GEN_DIR}/cb_ring.rwtx cb_ring 64
    COMMAND rwmodel streaks ${QV27_DEMO_GEN_DIR}/cb_streaks.rwtx cb_streaks 64
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/cb_film.rwtx rainbowfilm_smooth32 32 8 255 200
            230 180 230 255 RGBA8
    COMMAND rwmodel glow ${QV27_DEMO_GEN_DIR}/cb_gloss.rwtx gloss_edge 32
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/cb_reticle.dff -0.5 -0.5 -0.01 0.5 0.5 0.01
            120 255 140 255 cb_ring
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/cb_target.dff -0.5 -0.5 -0.01 0.5 0.5 0.01
            255 140 60 255 cb_ring
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/cb_frame.dff -0.5 -0.5 -0.01 0.5 0.5 0.01
            200 230 255 255 cb_streaks
    DEPENDS rwmodel
    COMMENT "Writing the cruise bubble and the wand")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${cruise_gen})
