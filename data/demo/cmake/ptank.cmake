# The particle tanks' textures (packs/BOOT.txt): the atlas "partex0" (sparkle, bubble and
# snow rows of 8 x 8 cells) and the steam puff, a soft disc under the steam tank's id.
set(ptank_atlas ${QV27_DEMO_GEN_DIR}/partex0.rwtx)
set(ptank_steam ${QV27_DEMO_GEN_DIR}/ptank_steam.rwtx)
add_custom_command(OUTPUT ${ptank_atlas} ${ptank_steam}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel partex ${ptank_atlas} partex0 128
    COMMAND rwmodel round ${ptank_steam} ptank_steam 32
    DEPENDS rwmodel
    COMMENT "Writing the particle tanks' textures")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${ptank_atlas} ${ptank_steam})
