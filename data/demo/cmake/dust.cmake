# The dust rings' and action lines' textures (packs/BOOT.txt): "fx_gen_dust", a 2 x 2 grid
# of soft grey-white puffs, and "ACTIONLINES", white speed lines fading in along u.
set(dust_gen ${QV27_DEMO_GEN_DIR}/fx_gen_dust.rwtx ${QV27_DEMO_GEN_DIR}/actionlines.rwtx)
add_custom_command(OUTPUT ${dust_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel dust ${QV27_DEMO_GEN_DIR}/fx_gen_dust.rwtx fx_gen_dust 32
    COMMAND rwmodel speedlines ${QV27_DEMO_GEN_DIR}/actionlines.rwtx ACTIONLINES 32
    DEPENDS rwmodel
    COMMENT "Writing the dust and action-line textures")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${dust_gen})
