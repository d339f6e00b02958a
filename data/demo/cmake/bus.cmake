# The bus of DM02's bus stop (packs/DM02/bus.txt): a yellow box 1.6 wide, 1.8 high and 3.2
# long standing on its base, with the crate's checker texture, tinted.
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/bus_box.dff
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/bus_box.dff -0.8 0 -1.6 0.8 1.8 1.6
            250 200 40 255 crate_wood
    DEPENDS rwmodel
    COMMENT "Writing the bus stop's bus")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/bus_box.dff)
