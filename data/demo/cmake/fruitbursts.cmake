# The fruits' shrapnel in DM02 (packs/DM02/shrapnel.txt): a thrown fruit bursts into small
# balls of its own colour, orange for "fruit_throw", pale blue for "fruit_freezy", two sizes
# each. The throws' target crate bursts into the crate pieces of DM01 (cmake/shrapnel.cmake).
set(fruitbursts_gen
    ${QV27_DEMO_GEN_DIR}/fruit_throw_piece1.dff
    ${QV27_DEMO_GEN_DIR}/fruit_throw_piece2.dff
    ${QV27_DEMO_GEN_DIR}/fruit_freezy_piece1.dff
    ${QV27_DEMO_GEN_DIR}/fruit_freezy_piece2.dff)
add_custom_command(OUTPUT ${fruitbursts_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fruit_throw_piece1.dff 0.12 250 140 30 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fruit_throw_piece2.dff 0.08 255 200 80 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fruit_freezy_piece1.dff 0.12 150 210 255 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fruit_freezy_piece2.dff 0.08 235 248 255 255
    DEPENDS rwmodel
    COMMENT "Writing the fruits' shrapnel pieces")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${fruitbursts_gen})
