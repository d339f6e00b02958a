# The ring course's model (packs/DM01/rings.txt): one torus for all its rings, standing in the
# xy plane round the z axis, radius 1 with a tube 0.09 thick; 24 x 6 quads (288 triangles:
# one bubble sample each).
set(rings_gen ${QV27_DEMO_GEN_DIR}/rings_torus.dff)
add_custom_command(OUTPUT ${rings_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel torus ${QV27_DEMO_GEN_DIR}/rings_torus.dff 1 0.09 24 6 250 190 40 255
    DEPENDS rwmodel
    COMMENT "Writing the ring course's model")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${rings_gen})
