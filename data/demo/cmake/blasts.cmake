# The hazard models of DM02 (packs/DM02/hazards.txt), found by the names the hazard kinds ask
# for: the explosions' shells (orange, yellow and red balls the blasts scale), the generic
# ball the slam waves and notes stand on, the splash rings of four liquids and the plain
# splash (flat tori the rings scale), the droplet (a small blue ball) and the bow wave (a wide
# pale torus), lying on the ground; and the sea drips' spray texture (a soft white blob).
set(blasts_gen
    ${QV27_DEMO_GEN_DIR}/fx_shockwave.dff
    ${QV27_DEMO_GEN_DIR}/fx_explode.dff
    ${QV27_DEMO_GEN_DIR}/fx_bucko_boom.dff
    ${QV27_DEMO_GEN_DIR}/fx_generic_ball.dff
    ${QV27_DEMO_GEN_DIR}/fx_splash_ring.dff
    ${QV27_DEMO_GEN_DIR}/fx_vissplash_wave.dff
    ${QV27_DEMO_GEN_DIR}/fx_vischoc_wave.dff
    ${QV27_DEMO_GEN_DIR}/fx_vislava_wave.dff
    ${QV27_DEMO_GEN_DIR}/fx_visnuclear_wave.dff
    ${QV27_DEMO_GEN_DIR}/fx_splish_drop.dff
    ${QV27_DEMO_GEN_DIR}/fx_bow_wave.dff
    ${QV27_DEMO_GEN_DIR}/fx_spray.rwtx)
add_custom_command(OUTPUT ${blasts_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_shockwave.dff 0.5 255 150 40 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_explode.dff 0.5 255 210 80 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_bucko_boom.dff 0.5 240 80 40 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_generic_ball.dff 0.25 210 210 210 255
    COMMAND rwmodel flattorus ${QV27_DEMO_GEN_DIR}/fx_splash_ring.dff 0.6 0.12 16 6 190 220 255 255
    COMMAND rwmodel flattorus ${QV27_DEMO_GEN_DIR}/fx_vissplash_wave.dff 0.6 0.12 16 6 90 160 255 255
    COMMAND rwmodel flattorus ${QV27_DEMO_GEN_DIR}/fx_vischoc_wave.dff 0.6 0.12 16 6 110 60 30 255
    COMMAND rwmodel flattorus ${QV27_DEMO_GEN_DIR}/fx_vislava_wave.dff 0.6 0.12 16 6 255 90 20 255
    COMMAND rwmodel flattorus ${QV27_DEMO_GEN_DIR}/fx_visnuclear_wave.dff 0.6 0.12 16 6 120 255 60 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_splish_drop.dff 0.2 120 190 255 255
    COMMAND rwmodel flattorus ${QV27_DEMO_GEN_DIR}/fx_bow_wave.dff 0.8 0.1 16 6 220 240 255 255
    COMMAND rwmodel round ${QV27_DEMO_GEN_DIR}/fx_spray.rwtx fx_spray 32
    DEPENDS rwmodel
    COMMENT "Writing DM02's hazard models")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${blasts_gen})
