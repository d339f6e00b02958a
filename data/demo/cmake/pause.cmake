# The shade the paused game is seen through, written by rwmodel: a wide black slab whose
# material alpha dims whatever lies behind it once the scene's pipe table blends it. Both of
# its large faces are drawn, each letting 70% through: the picture keeps about half its light.
set(pause_gen ${QV27_DEMO_GEN_DIR}/pause_shade.dff)
add_custom_command(OUTPUT ${pause_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/pause_shade.dff -4 0 -0.05 4 6 0.05 0 0 0 75
    DEPENDS rwmodel
    COMMENT "Writing the demo's pause shade")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${pause_gen})
