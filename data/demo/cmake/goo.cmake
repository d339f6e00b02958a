# DM02's goo pool (packs/DM02/goo.txt): a sheet 5 units square cut into 16 x 16 cells, so
# that its wobble bends it smoothly, tinted goo-green over a checker of two greens, with
# the collision tree the player and thrown fruit meet; the freezy fruit (a pale blue ball);
# the icy crust's texture "ICE" (a checker of white and pale blue) and the goo's own.
set(goo_gen
    ${QV27_DEMO_GEN_DIR}/goo_pool.dff
    ${QV27_DEMO_GEN_DIR}/fruit_freezy.dff
    ${QV27_DEMO_GEN_DIR}/goo_ice.rwtx
    ${QV27_DEMO_GEN_DIR}/goo_skin.rwtx)
add_custom_command(OUTPUT ${goo_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel grid ${QV27_DEMO_GEN_DIR}/goo_pool.dff 2.5 2.5 16 150 255 110 255 goo_skin
            --colltree
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fruit_freezy.dff 0.3 150 210 255 255
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/goo_ice.rwtx ICE 32 8 250 252 255 170 215 250
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/goo_skin.rwtx goo_skin 32 16 90 170 40 60 130 30
    DEPENDS rwmodel
    COMMENT "Writing the goo pool's models")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${goo_gen})
