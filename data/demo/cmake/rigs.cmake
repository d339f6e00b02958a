# The enemies' rigged models: each rigs/NAME.txt becomes $GEN/NAME.dff (rwmodel rig), a
# skinned model of boxes and balls.
file(GLOB demo_rigs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../rigs/*.txt)
foreach(desc ${demo_rigs})
    get_filename_component(n ${desc} NAME_WE)
    add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/${n}.dff
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
        COMMAND rwmodel rig ${QV27_DEMO_GEN_DIR}/${n}.dff ${desc}
        DEPENDS rwmodel ${desc}
        COMMENT "Writing the rigged model ${n}.dff")
    list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/${n}.dff)
endforeach()
