# The quorvin's own bomb and bomblet (packs/ZP01/bombs.txt): every quorvin variant launches
# the third bomb kind (quorvbomb_v3), which bursts into the third bomblet kind; a dark steel
# ball and a violet one, as the first kind's (arcs.cmake).
set(quorvbombs_gen
    ${QV27_DEMO_GEN_DIR}/fx_quorv_v3_bomb.dff
    ${QV27_DEMO_GEN_DIR}/fx_quorv_v3_bomblet.dff)
add_custom_command(OUTPUT ${quorvbombs_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_quorv_v3_bomb.dff 0.5 80 75 95 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_quorv_v3_bomblet.dff 1.0 190 70 220 255
    DEPENDS rwmodel
    COMMENT "Writing the quorvin's bomb and bomblet models")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${quorvbombs_gen})
