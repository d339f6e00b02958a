# The teleport boxes of DM02 (packs/DM02/teleport.txt): a teal crate 1.2 across and 0.8 high
# standing on its base, with the crate's checker texture, tinted.
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/teleportation_box.dff
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/teleportation_box.dff -0.6 0 -0.6 0.6 0.8 0.6
            70 190 200 255 crate_wood
    DEPENDS rwmodel
    COMMENT "Writing the teleport box")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/teleportation_box.dff)
