# The crate's shrapnel pieces (packs/DM01/shrapnel.txt): four small boxes of the crate's wood,
# lit, in two shades.
set(shrapnel_gen
    ${QV27_DEMO_GEN_DIR}/props_crate_piece1.dff
    ${QV27_DEMO_GEN_DIR}/props_crate_piece2.dff
    ${QV27_DEMO_GEN_DIR}/props_crate_piece3.dff
    ${QV27_DEMO_GEN_DIR}/props_crate_piece4.dff)
add_custom_command(OUTPUT ${shrapnel_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/props_crate_piece1.dff -0.18 -0.05 -0.12 0.18 0.05 0.12
            180 120 55 255
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/props_crate_piece2.dff -0.12 -0.06 -0.2 0.12 0.06 0.2
            150 95 45 255
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/props_crate_piece3.dff -0.15 -0.15 -0.04 0.15 0.15 0.04
            190 130 60 255
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/props_crate_piece4.dff -0.1 -0.1 -0.1 0.1 0.1 0.1
            120 75 35 255
    DEPENDS rwmodel
    COMMENT "Writing the crate's shrapnel pieces")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${shrapnel_gen})
