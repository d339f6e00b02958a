# The extras screen's pictures (packs/MNUS/extras.txt), written by rwmodel: the six templates'
# models, one tinted tile per kind of extra (grey locked, blue movie, purple sound set, green
# art gallery, red costume, yellow cheat), the marker (a small white block) and the art
# gallery's two pictures (checkers, blue and white in large squares, red and orange in small
# ones).
set(extras_gen
    ${QV27_DEMO_GEN_DIR}/extras_t0.dff
    ${QV27_DEMO_GEN_DIR}/extras_t1.dff
    ${QV27_DEMO_GEN_DIR}/extras_t2.dff
    ${QV27_DEMO_GEN_DIR}/extras_t3.dff
    ${QV27_DEMO_GEN_DIR}/extras_t4.dff
    ${QV27_DEMO_GEN_DIR}/extras_t5.dff
    ${QV27_DEMO_GEN_DIR}/extras_marker.dff
    ${QV27_DEMO_GEN_DIR}/extras_art1.rwtx
    ${QV27_DEMO_GEN_DIR}/extras_art2.rwtx)
add_custom_command(OUTPUT ${extras_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/extras_t0.dff -0.4 -0.4 -0.1 0.4 0.4 0.1 110 110 120 255
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/extras_t1.dff -0.4 -0.4 -0.1 0.4 0.4 0.1 60 110 240 255
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/extras_t2.dff -0.4 -0.4 -0.1 0.4 0.4 0.1 170 70 220 255
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/extras_t3.dff -0.4 -0.4 -0.1 0.4 0.4 0.1 60 200 90 255
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/extras_t4.dff -0.4 -0.4 -0.1 0.4 0.4 0.1 230 60 60 255
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/extras_t5.dff -0.4 -0.4 -0.1 0.4 0.4 0.1 240 220 50 255
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/extras_marker.dff -0.2 -0.2 -0.1 0.2 0.2 0.1 255 255 255 255
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/extras_art1.rwtx extras_art1 64 16 60 90 220 235 235 245 RGBA8
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/extras_art2.rwtx extras_art2 64 8 220 50 40 250 160 40 RGBA8
    DEPENDS rwmodel
    COMMENT "Writing the demo's extras pictures")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${extras_gen})
