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

# DM01's table of contents: one CTOC asset holding the entries of all its cutscenes (a scene
# keeps only its first CTOC), in this order.
set(dm01_cutscenes demo_intro cin_test marrowby_bottom)
set(dm01_cutscene_descs)
foreach(n ${dm01_cutscenes})
    list(APPEND dm01_cutscene_descs ${CMAKE_CURRENT_LIST_DIR}/../cutscenes/${n}.txt)
endforeach()
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/dm01.ctoc
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND csnwrite --toc ${QV27_DEMO_GEN_DIR}/dm01.ctoc --gen ${QV27_DEMO_GEN_DIR}
            ${dm01_cutscene_descs}
    DEPENDS csnwrite ${dm01_cutscene_descs} ${QV27_DEMO_GEN_DIR}/figure_walk.skb
    COMMENT "Writing DM01's cutscene table of contents")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/dm01.ctoc)
