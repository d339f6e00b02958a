# The memory card file's icon and banner, at the root of the disc: texture files written by
# tplwrite from the pictures in data/demo/card.
foreach(pic Icon Banner)
    string(TOLOWER ${pic} src)
    add_custom_command(OUTPUT ${QV27_DEMO_DIR}/VQGC${pic}.tpl
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_DIR}
        COMMAND tplwrite ${CMAKE_CURRENT_LIST_DIR}/../card/${src}.txt ${QV27_DEMO_DIR}/VQGC${pic}.tpl
        DEPENDS tplwrite ${CMAKE_CURRENT_LIST_DIR}/../card/${src}.txt
        COMMENT "Writing the card file's ${src}")
    list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_DIR}/VQGC${pic}.tpl)
endforeach()
