# The HUD's pictures, written by rwmodel: the goal banner's plate (packs/DM01/hud.txt), a
# 32 x 32 checker of two blues that the plate stretches behind the banner's text.
set(hud_gen
    ${QV27_DEMO_GEN_DIR}/goal_plate.rwtx)
add_custom_command(OUTPUT ${hud_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/goal_plate.rwtx goal_plate 32 8 70 90 210 45 60
            170 RGBA8
    DEPENDS rwmodel
    COMMENT "Writing the demo's HUD pictures")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${hud_gen})
