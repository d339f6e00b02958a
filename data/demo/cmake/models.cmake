# The demo's models and their texture, written by rwmodel: the crate (1 x 1 x 1, textured
# "crate_wood", lit by the scene's light kit), the skinned figure, and the crate's
# wood-coloured checker texture, in the console's compressed format. The crate and the
# figure carry collision trees over their triangles.
set(models_gen
    ${QV27_DEMO_GEN_DIR}/crate.dff
    ${QV27_DEMO_GEN_DIR}/figure.dff
    ${QV27_DEMO_GEN_DIR}/crate_wood.rwtx)
add_custom_command(OUTPUT ${models_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/crate.dff -0.5 -0.5 -0.5 0.5 0.5 0.5 255 255 255 255
            crate_wood --colltree
    COMMAND rwmodel figure ${QV27_DEMO_GEN_DIR}/figure.dff --colltree
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/crate_wood.rwtx crate_wood 32 8 176 112 56 120 72 32
            CMPR
    DEPENDS rwmodel
    COMMENT "Writing the demo's models")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${models_gen})

# The boulders' ball (radius 0.5, the crate's checker tinted stone-grey, so its rolling
# shows), with a collision tree like the crate's.
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/ball.dff
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/ball.dff 0.5 210 200 190 255 crate_wood --colltree
    DEPENDS rwmodel
    COMMENT "Writing the demo's ball")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/ball.dff)
