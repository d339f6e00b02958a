# The lasso's corner of DM02 (packs/DM02/lasso.txt) and the second character's tongue tip
# (packs/PLP1.txt): the hitch, a red ring 0.4 across standing in the xy plane (it spins about
# the vertical), and the tip, a small pink ball.
set(lasso_gen
    ${QV27_DEMO_GEN_DIR}/trailer_hitch.dff
    ${QV27_DEMO_GEN_DIR}/qeltongue_tip.dff)
add_custom_command(OUTPUT ${lasso_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel torus ${QV27_DEMO_GEN_DIR}/trailer_hitch.dff 0.4 0.07 16 6 220 40 40 255
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/qeltongue_tip.dff 0.12 235 110 150 255
    DEPENDS rwmodel
    COMMENT "Writing the lasso hitch and the tongue tip")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${lasso_gen})
