# The props' corner's models (packs/DM01/props.txt): the sign (a white board on its foot)
# and the button's pressed model (a flat red pad); the breakable crate whole (a brown box) and
# cracked (a darker, lower box).
set(props_gen
    ${QV27_DEMO_GEN_DIR}/props_sign.dff
    ${QV27_DEMO_GEN_DIR}/props_button_down.dff
    ${QV27_DEMO_GEN_DIR}/props_crate.dff
    ${QV27_DEMO_GEN_DIR}/props_crate_cracked.dff)
add_custom_command(OUTPUT ${props_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/props_sign.dff -0.6 0.4 -0.04 0.6 1.3 0.04
            235 235 220 255
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/props_button_down.dff -1.2 -0.2 -1.2 1.2 -0.1 1.2
            240 60 40 255
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/props_crate.dff -0.45 -0.45 -0.45 0.45 0.45 0.45
            170 110 50 255
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/props_crate_cracked.dff -0.5 -0.45 -0.5 0.5 0.1 0.5
            90 55 25 255
    DEPENDS rwmodel
    COMMENT "Writing the props' models")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${props_gen})
