# The bucket jelly's shrapnel piece (packs/CJ01/shrapnel.txt): a small blue ball, lit.
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/jellybit.dff
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/jellybit.dff 0.16 90 170 220 255
    DEPENDS rwmodel
    COMMENT "Writing the bucket jelly's shrapnel piece")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/jellybit.dff)
