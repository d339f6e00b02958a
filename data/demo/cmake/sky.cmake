# The demo's sky, written by rwmodel: a large box tinted evening blue, which shows without lights; the sky dome
# keeps centred on the camera and draws behind the level.
set(sky_gen ${QV27_DEMO_GEN_DIR}/skydome.dff)
add_custom_command(OUTPUT ${sky_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel tintbox ${sky_gen} -200 -60 -200 200 140 200 60 90 150 255 --colltree
    DEPENDS rwmodel
    COMMENT "Writing the demo's sky dome")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${sky_gen})
