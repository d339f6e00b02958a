# The enemy particle effects' textures (packs/DM01/nmefx.txt, packs/NM01/nmefx.txt): the
# sparks' glow, drawn added to the picture; a soft round puff for clouds, drawn over it
# by its alpha; and a sheet of four by four coloured patches. The packs also name the dust
# puffs' "fx_gen_dust", which data/demo/cmake/dust.cmake writes.
set(nmefx_gen ${QV27_DEMO_GEN_DIR}/fx_sparky.rwtx ${QV27_DEMO_GEN_DIR}/particle_cloud.rwtx
    ${QV27_DEMO_GEN_DIR}/fx_color_patches.rwtx)
add_custom_command(OUTPUT ${nmefx_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel glow ${QV27_DEMO_GEN_DIR}/fx_sparky.rwtx fx_sparky 16
    COMMAND rwmodel round ${QV27_DEMO_GEN_DIR}/particle_cloud.rwtx particle_cloud 32
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/fx_color_patches.rwtx fx_color_patches 16 4
            255 150 40 80 170 255
    DEPENDS rwmodel
    COMMENT "Writing the demo's enemy particle textures")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${nmefx_gen})
