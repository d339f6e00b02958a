# The particles' soft round sprite (packs/DM01/particles2.txt): white, its alpha falling
# smoothly to nothing at the rim.
set(particles2_gen ${QV27_DEMO_GEN_DIR}/par_soft.rwtx)
add_custom_command(OUTPUT ${particles2_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel round ${QV27_DEMO_GEN_DIR}/par_soft.rwtx par_soft 32
    DEPENDS rwmodel
    COMMENT "Writing the particles' sprite")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${particles2_gen})
