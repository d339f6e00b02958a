# The enemy particle effects' textures (packs/DM01/nmefx.txt, packs/NM01/nmefx.txt): the
# sparks' glow, drawn added to the picture; a soft round puff for clouds, drawn over it
# by its alpha; and a sheet of four by four coloured patches. The packs also name the dust
# puffs' "fx_gen_dust", which data/demo/cmake/dust.cmake writes. The popper's gas and the
# fogger's breath are soft round puffs, the plasma a 2 x 2 sheet of glows, the rings a
# thin ring line.
set(nmefx_gen ${QV27_DEMO_GEN_DIR}/fx_sparky.rwtx ${QV27_DEMO_GEN_DIR}/particle_cloud.rwtx
    ${QV27_DEMO_GEN_DIR}/fx_color_patches.rwtx ${QV27_DEMO_GEN_DIR}/fx_popper_spray.rwtx
    ${QV27_DEMO_GEN_DIR}/fx_fogger_breath.rwtx ${QV27_DEMO_GEN_DIR}/fx_plasma.rwtx
    ${QV27_DEMO_GEN_DIR}/fx_mach_ring.rwtx)
add_custom_command(OUTPUT ${nmefx_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel glow ${QV27_DEMO_GEN_DIR}/fx_sparky.rwtx fx_sparky 16
    COMMAND rwmodel round ${QV27_DEMO_GEN_DIR}/particle_cloud.rwtx particle_cloud 32
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/fx_color_patches.rwtx fx_color_patches 16 4
            255 150 40 80 170 255
    COMMAND rwmodel round ${QV27_DEMO_GEN_DIR}/fx_popper_spray.rwtx fx_popper_spray 32
    COMMAND rwmodel round ${QV27_DEMO_GEN_DIR}/fx_fogger_breath.rwtx fx_fogger_breath 32
    COMMAND rwmodel glowgrid ${QV27_DEMO_GEN_DIR}/fx_plasma.rwtx fx_plasma 32
    COMMAND rwmodel ringline ${QV27_DEMO_GEN_DIR}/fx_mach_ring.rwtx fx_mach_ring 64
    DEPENDS rwmodel
    COMMENT "Writing the demo's enemy particle textures")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${nmefx_gen})
