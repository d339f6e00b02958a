# The two frames of the demo's animated water texture, written by rwmodel: blue checkers
# of two shades, taken in turn by the water surface's flip-book; 8-bit palette indices over a
# 5A3 palette. And the water's environment map: a soft white blob.
set(surfaces_gen
    ${QV27_DEMO_GEN_DIR}/water_a.rwtx
    ${QV27_DEMO_GEN_DIR}/water_b.rwtx
    ${QV27_DEMO_GEN_DIR}/water_env.rwtx)
add_custom_command(OUTPUT ${surfaces_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/water_a.rwtx water_a 32 8 40 90 200 20 50 140
            C8:RGB5A3
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/water_b.rwtx water_b 32 8 20 50 140 40 90 200
            C8:RGB5A3
    COMMAND rwmodel round ${QV27_DEMO_GEN_DIR}/water_env.rwtx water_env 32
    DEPENDS rwmodel
    COMMENT "Writing the demo's surface textures")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${surfaces_gen})
