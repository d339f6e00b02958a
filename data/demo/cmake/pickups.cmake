# The pickups' models (packs/DM01/pickups.txt), under the names the pickup table in
# packs/BOOT.txt gives them: five shinies (small cubes 0.4 across in their colours), the
# token (a flat purple plate), the health pickup (a brown block) and the treasure chest (a
# wooden chest 0.9 wide), the plate that drops a shiny when the player stands on it, and the
# car's nitro (an orange canister, packs/DM04/pickups.txt).
set(pickups_gen
    ${QV27_DEMO_GEN_DIR}/manliness_red.dff
    ${QV27_DEMO_GEN_DIR}/manliness_yellow.dff
    ${QV27_DEMO_GEN_DIR}/manliness_green.dff
    ${QV27_DEMO_GEN_DIR}/manliness_blue.dff
    ${QV27_DEMO_GEN_DIR}/manliness_purple.dff
    ${QV27_DEMO_GEN_DIR}/wobbin_flinder_token.dff
    ${QV27_DEMO_GEN_DIR}/wumbby_roviz_bind.dff
    ${QV27_DEMO_GEN_DIR}/chest_treasure_bind.dff
    ${QV27_DEMO_GEN_DIR}/pickups_plate.dff
    ${QV27_DEMO_GEN_DIR}/nitro_bind.dff)
add_custom_command(OUTPUT ${pickups_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/manliness_red.dff -0.2 0 -0.2 0.2 0.4 0.2
            240 40 40 255
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/manliness_yellow.dff -0.2 0 -0.2 0.2 0.4 0.2
            240 230 40 255
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/manliness_green.dff -0.2 0 -0.2 0.2 0.4 0.2
            40 230 40 255
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/manliness_blue.dff -0.2 0 -0.2 0.2 0.4 0.2
            40 60 240 255
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/manliness_purple.dff -0.2 0 -0.2 0.2 0.4 0.2
            220 40 220 255
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/wobbin_flinder_token.dff -0.35 0 -0.06 0.35 0.7 0.06
            200 100 200 255 crate_wood
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/wumbby_roviz_bind.dff -0.25 0 -0.25 0.25 0.5 0.25
            180 100 42 255
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/chest_treasure_bind.dff -0.45 0 -0.3 0.45 0.55 0.3
            150 95 40 255 crate_wood
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/pickups_plate.dff -0.6 0 -0.6 0.6 0.08 0.6
            90 200 230 255 crate_wood --colltree
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/nitro_bind.dff -0.2 0 -0.2 0.2 0.6 0.2
            255 130 20 255
    DEPENDS rwmodel
    COMMENT "Writing the pickups' models")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${pickups_gen})
