# The straight shots' models and textures (packs/DM02/hazards.txt), found by the names the
# hazard kinds ask for: a brown keg (a lit box), a dark red lava rock and a tan peanut for the
# turret balls; green, pink and orange balls for the popper rocks; a small white ball for the
# reflection (never drawn); a soft round shadow and a striped rainbow for the trail.
set(shots_gen
    ${QV27_DEMO_GEN_DIR}/fx_tur_v1_tinykeg.dff
    ${QV27_DEMO_GEN_DIR}/fx_tur_v2_lavarock.dff
    ${QV27_DEMO_GEN_DIR}/fx_tur_v3_peanut.dff
    ${QV27_DEMO_GEN_DIR}/fx_pop_v1_acidball.dff
    ${QV27_DEMO_GEN_DIR}/fx_pop_v2_gumball.dff
    ${QV27_DEMO_GEN_DIR}/fx_pop_v3_fireball.dff
    ${QV27_DEMO_GEN_DIR}/fx_reflect_v1.dff
    ${QV27_DEMO_GEN_DIR}/fx_shadow_ball.rwtx
    ${QV27_DEMO_GEN_DIR}/fx_rainbow.rwtx)
add_custom_command(OUTPUT ${shots_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/fx_tur_v1_tinykeg.dff -0.8 -1 -0.8 0.8 1 0.8
            150 90 40 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_tur_v2_lavarock.dff 1 170 40 20 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_tur_v3_peanut.dff 1 210 170 110 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_pop_v1_acidball.dff 1 120 230 60 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_pop_v2_gumball.dff 1 255 120 200 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_pop_v3_fireball.dff 1 255 140 30 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_reflect_v1.dff 0.25 255 255 255 255
    COMMAND rwmodel round ${QV27_DEMO_GEN_DIR}/fx_shadow_ball.rwtx fx_shadow_ball 16
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/fx_rainbow.rwtx fx_rainbow 16 4
            255 80 200 80 200 255
    DEPENDS rwmodel
    COMMENT "Writing DM02's straight shots")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${shots_gen})
