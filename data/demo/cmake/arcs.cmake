# The lobbed shots' models and textures of DM02 (packs/DM02/hazards.txt), by the names the
# hazard kinds ask for: the knife (a thin silver blade along z; its blast draws it five times
# enlarged), the golf ball's blob (a green ball drawn faint), the junk (a rusty bit, a boot, a
# tin robot and a green bottle), the quorvin's bomb (a dark grey ball) and bomblet (a purple
# ball) and the plain white texture of the zap trails (the shadow blob is the straight shots').
set(arcs_gen
    ${QV27_DEMO_GEN_DIR}/fx_korbrun_knife.dff
    ${QV27_DEMO_GEN_DIR}/fx_korjunk_blob.dff
    ${QV27_DEMO_GEN_DIR}/fx_korjunk_bit.dff
    ${QV27_DEMO_GEN_DIR}/fx_korjunk_boot.dff
    ${QV27_DEMO_GEN_DIR}/fx_korjunk_bot.dff
    ${QV27_DEMO_GEN_DIR}/fx_korjunk_bottle.dff
    ${QV27_DEMO_GEN_DIR}/fx_quorv_v1_bomb.dff
    ${QV27_DEMO_GEN_DIR}/fx_quorv_v1_bomblet.dff
    ${QV27_DEMO_GEN_DIR}/fx_solid.rwtx)
add_custom_command(OUTPUT ${arcs_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/fx_korbrun_knife.dff -0.03 -0.008 -0.13 0.03 0.008
            0.13 220 225 235 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_korjunk_blob.dff 0.4 60 200 90 255
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/fx_korjunk_bit.dff -0.5 -0.3 -0.4 0.5 0.3 0.4
            150 90 40 255
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/fx_korjunk_boot.dff -0.35 -0.6 -0.8 0.35 0.6 0.8
            90 60 40 255
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/fx_korjunk_bot.dff -0.6 -0.6 -0.6 0.6 0.6 0.6
            170 170 190 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_korjunk_bottle.dff 0.7 40 160 60 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_quorv_v1_bomb.dff 0.5 70 70 80 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_quorv_v1_bomblet.dff 1.0 170 60 200 255
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/fx_solid.rwtx fx_solid 8 4 255 255 255 255 255
            255
    DEPENDS rwmodel
    COMMENT "Writing DM02's lobbed shots' models")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${arcs_gen})
