# The fire's demo data (packs/DM01/fire.txt): the flames' two flip-books of 32 frames (4
# columns by 8 rows of 32-pixel frames, a tall tongue and a low lick, added to the picture),
# and the reactive kelp's still and burnt models (the kelp rig at rest, and its charred,
# burnt-down stalk). The kelp's skinned model comes from rigs/kelp.txt, its clips from
# anims/kelp_*.txt.
set(fire_gen
    ${QV27_DEMO_GEN_DIR}/fire_long.rwtx
    ${QV27_DEMO_GEN_DIR}/fire_short.rwtx
    ${QV27_DEMO_GEN_DIR}/kelp_static.dff
    ${QV27_DEMO_GEN_DIR}/kelp_burnt.dff)
add_custom_command(OUTPUT ${fire_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel flames ${QV27_DEMO_GEN_DIR}/fire_long.rwtx FireLong4Volume 32 tall
    COMMAND rwmodel flames ${QV27_DEMO_GEN_DIR}/fire_short.rwtx FireShort_4volume 32 short
    COMMAND rwmodel rig ${QV27_DEMO_GEN_DIR}/kelp_static.dff
            ${CMAKE_CURRENT_LIST_DIR}/../rigs/kelp.txt --static
    COMMAND rwmodel rig ${QV27_DEMO_GEN_DIR}/kelp_burnt.dff
            ${CMAKE_CURRENT_LIST_DIR}/../fire/kelp_burnt.txt --static
    DEPENDS rwmodel ${CMAKE_CURRENT_LIST_DIR}/../rigs/kelp.txt
            ${CMAKE_CURRENT_LIST_DIR}/../fire/kelp_burnt.txt
    COMMENT "Writing the fire's textures and the kelp's still models")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${fire_gen})
