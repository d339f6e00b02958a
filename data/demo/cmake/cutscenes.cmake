# The demo's cutscenes: each cutscenes/NAME.txt becomes $GEN/NAME.ctoc (its table-of-contents
# entry as a CTOC asset) and $GEN/NAME.csn (the cutscene asset streamed from the pack).
file(GLOB demo_cutscenes CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../cutscenes/*.txt)
foreach(desc ${demo_cutscenes})
    get_filename_component(n ${desc} NAME_WE)
    add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/${n}.ctoc ${QV27_DEMO_GEN_DIR}/${n}.csn
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
        COMMAND csnwrite ${desc} ${QV27_DEMO_GEN_DIR}/${n}.ctoc ${QV27_DEMO_GEN_DIR}/${n}.csn
                --gen ${QV27_DEMO_GEN_DIR}
        DEPENDS csnwrite ${desc} ${QV27_DEMO_GEN_DIR}/figure_walk.skb
        COMMENT "Writing cutscene ${n}")
    list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/${n}.ctoc ${QV27_DEMO_GEN_DIR}/${n}.csn)
endforeach()
