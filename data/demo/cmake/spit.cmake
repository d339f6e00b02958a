# The spit's models and textures of DM02 (packs/DM02/hazards.txt), by the names the hazard
# kinds ask for: the three fling blobs (sand, green and purple gobs) and their puddles (flat
# pools of the same colours under a streaked texture that scrolls), the ice-cream splat (a
# flat pink dollop), the four spawn balls (pale pink, green, blue and yellow) and the spawn
# trail's ribbon texture; the blobs' fragments (packs/DM02/spitfrags.txt), small gobs of the
# blobs' colours in two sizes, and the frogfish's phlegm drops.
set(spit_gen
    ${QV27_DEMO_GEN_DIR}/fx_fling_v1_spitball.dff
    ${QV27_DEMO_GEN_DIR}/fx_fling_v2_spitball.dff
    ${QV27_DEMO_GEN_DIR}/fx_fling_v3_spitball.dff
    ${QV27_DEMO_GEN_DIR}/fx_fling_v1_puddle.dff
    ${QV27_DEMO_GEN_DIR}/fx_fling_v2_puddle.dff
    ${QV27_DEMO_GEN_DIR}/fx_fling_v3_puddle.dff
    ${QV27_DEMO_GEN_DIR}/fx_ice_cream_splat.dff
    ${QV27_DEMO_GEN_DIR}/fx_bucko_spawnball_xx.dff
    ${QV27_DEMO_GEN_DIR}/fx_bucko_spawnball_gg.dff
    ${QV27_DEMO_GEN_DIR}/fx_bucko_spawnball_tr.dff
    ${QV27_DEMO_GEN_DIR}/fx_bucko_spawnball_pt.dff
    ${QV27_DEMO_GEN_DIR}/fx_spit_shimmer.rwtx
    ${QV27_DEMO_GEN_DIR}/fx_spawn_trail.rwtx
    ${QV27_DEMO_GEN_DIR}/frag_fling_desert_piece1.dff
    ${QV27_DEMO_GEN_DIR}/frag_fling_desert_piece2.dff
    ${QV27_DEMO_GEN_DIR}/frag_fling_trench_piece1.dff
    ${QV27_DEMO_GEN_DIR}/frag_fling_trench_piece2.dff
    ${QV27_DEMO_GEN_DIR}/frag_fling_junk_piece1.dff
    ${QV27_DEMO_GEN_DIR}/frag_fling_junk_piece2.dff
    ${QV27_DEMO_GEN_DIR}/frag_phlegm_piece1.dff
    ${QV27_DEMO_GEN_DIR}/frag_phlegm_piece2.dff)
add_custom_command(OUTPUT ${spit_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_fling_v1_spitball.dff 0.1 215 190 120 255
            fx_spit_shimmer
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_fling_v2_spitball.dff 0.1 120 210 90 255
            fx_spit_shimmer
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_fling_v3_spitball.dff 0.1 170 110 210 255
            fx_spit_shimmer
    COMMAND rwmodel flatball ${QV27_DEMO_GEN_DIR}/fx_fling_v1_puddle.dff 0.25 0.02 215 190 120
            255 fx_spit_shimmer
    COMMAND rwmodel flatball ${QV27_DEMO_GEN_DIR}/fx_fling_v2_puddle.dff 0.25 0.02 120 210 90
            255 fx_spit_shimmer
    COMMAND rwmodel flatball ${QV27_DEMO_GEN_DIR}/fx_fling_v3_puddle.dff 0.25 0.02 170 110 210
            255 fx_spit_shimmer
    COMMAND rwmodel flatball ${QV27_DEMO_GEN_DIR}/fx_ice_cream_splat.dff 0.25 0.04 255 190 215
            255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_bucko_spawnball_xx.dff 0.6 255 210 235 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_bucko_spawnball_gg.dff 0.6 210 255 210 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_bucko_spawnball_tr.dff 0.6 205 225 255 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fx_bucko_spawnball_pt.dff 0.6 255 250 200 255
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/fx_spit_shimmer.rwtx fx_spit_shimmer 16 4 255
            255 255 190 190 190
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/fx_spawn_trail.rwtx fx_spawn_trail 8 4 255 255
            255 255 255 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/frag_fling_desert_piece1.dff 0.1 215 190 120 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/frag_fling_desert_piece2.dff 0.065 215 190 120 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/frag_fling_trench_piece1.dff 0.1 120 210 90 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/frag_fling_trench_piece2.dff 0.065 120 210 90 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/frag_fling_junk_piece1.dff 0.1 170 110 210 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/frag_fling_junk_piece2.dff 0.065 170 110 210 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/frag_phlegm_piece1.dff 0.1 200 220 120 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/frag_phlegm_piece2.dff 0.065 200 220 120 255
    DEPENDS rwmodel
    COMMENT "Writing DM02's spit models")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${spit_gen})
