# The explosions' textures (packs/DM01/explosions.txt), named as the built-in explosion types
# name them: the motes' fire (a warm tan glow, added to the picture) and smoke (a soft
# grey-brown puff, blended), the sparks' and streaks' bright dot, the scorch mark's dark blot
# and the glare's white glow.
set(explosions_gen
    ${QV27_DEMO_GEN_DIR}/explosion_fire.rwtx
    ${QV27_DEMO_GEN_DIR}/explosion_smoke.rwtx
    ${QV27_DEMO_GEN_DIR}/explosion_spark.rwtx
    ${QV27_DEMO_GEN_DIR}/explosion_decal.rwtx
    ${QV27_DEMO_GEN_DIR}/explosion_glare.rwtx)
add_custom_command(OUTPUT ${explosions_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel glow ${QV27_DEMO_GEN_DIR}/explosion_fire.rwtx ExplosionFlash_Tan_64 64
            200 120 60
    COMMAND rwmodel round ${QV27_DEMO_GEN_DIR}/explosion_smoke.rwtx ExplosionFlash_Smoke_tan_64
            64 120 105 90
    COMMAND rwmodel glow ${QV27_DEMO_GEN_DIR}/explosion_spark.rwtx spark_single2 16 255 235 180
    COMMAND rwmodel round ${QV27_DEMO_GEN_DIR}/explosion_decal.rwtx WallCrackDecal 32 30 25 20
    COMMAND rwmodel glow ${QV27_DEMO_GEN_DIR}/explosion_glare.rwtx LensFlare01 32
    DEPENDS rwmodel
    COMMENT "Writing the explosions' textures")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${explosions_gen})
