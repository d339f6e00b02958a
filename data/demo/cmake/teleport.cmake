# The teleport boxes of DM02 (packs/DM02/teleport.txt): an open teal crate 1.2 across and 0.5
# high, four walls 0.06 thick with neither lid nor floor, in the crate's checker texture,
# tinted. The player drops in at the top and stands inside on the level's floor (standing on
# the box itself would make it the floor that carries him, and carry him back after the move).
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/teleportation_box.dff
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel crate ${QV27_DEMO_GEN_DIR}/teleportation_box.dff -0.6 0 -0.6 0.6 0.5 0.6
            0.06 70 190 200 255 crate_wood
    DEPENDS rwmodel
    COMMENT "Writing the teleport box")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/teleportation_box.dff)
