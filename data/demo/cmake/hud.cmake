# The HUD's pictures, written by rwmodel: the goal banner's plate (packs/DM01/hud.txt), a
# 32 x 32 checker of two blues that the plate stretches behind the banner's text; and the
# game meters' models (packs/MNUI/meters.txt): the health row's full and empty units (red
# and dark red tiles), the token (a yellow tile), the treasure chest (a brown block), the
# points bar (a long flat bar textured by a yellow and orange checker), its marker (a white
# post), the upgrade icon (a green tile) and the car's nitro (an orange tile). They are tinted boxes, so they show their
# colours under the HUD's light kit.
set(hud_gen
    ${QV27_DEMO_GEN_DIR}/goal_plate.rwtx
    ${QV27_DEMO_GEN_DIR}/hud_bar.rwtx
    ${QV27_DEMO_GEN_DIR}/hud_unit_full.dff
    ${QV27_DEMO_GEN_DIR}/hud_unit_empty.dff
    ${QV27_DEMO_GEN_DIR}/hud_token.dff
    ${QV27_DEMO_GEN_DIR}/hud_chest.dff
    ${QV27_DEMO_GEN_DIR}/hud_bar.dff
    ${QV27_DEMO_GEN_DIR}/hud_notch.dff
    ${QV27_DEMO_GEN_DIR}/hud_icon.dff
    ${QV27_DEMO_GEN_DIR}/hud_nitro.dff)
add_custom_command(OUTPUT ${hud_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/goal_plate.rwtx goal_plate 32 8 70 90 210 45 60
            170 RGBA8
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/hud_bar.rwtx hud_bar 16 4 255 220 40 230 130 20
            RGBA8
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/hud_unit_full.dff -0.4 -0.4 -0.1 0.4 0.4 0.1
            225 40 40 255
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/hud_unit_empty.dff -0.4 -0.4 -0.1 0.4 0.4 0.1
            80 30 30 255
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/hud_token.dff -0.35 -0.35 -0.1 0.35 0.35 0.1
            255 215 0 255
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/hud_chest.dff -0.45 -0.3 -0.2 0.45 0.3 0.2
            160 95 35 255
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/hud_bar.dff -0.5 -0.03 -0.02 0.5 0.03 0.02
            255 255 255 255 hud_bar
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/hud_notch.dff -0.25 -1.5 -0.1 0.25 1.5 0.1
            255 255 255 255
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/hud_icon.dff -0.4 -0.4 -0.1 0.4 0.4 0.1
            60 210 80 255
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/hud_nitro.dff -0.3 -0.4 -0.1 0.3 0.4 0.1
            255 130 20 255
    DEPENDS rwmodel
    COMMENT "Writing the demo's HUD pictures")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${hud_gen})
