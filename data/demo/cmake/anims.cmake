# The demo's skeletal animations: each anims/NAME.txt becomes $GEN/NAME.skb.
file(GLOB demo_anims CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../anims/*.txt)
foreach(desc ${demo_anims})
    get_filename_component(n ${desc} NAME_WE)
    add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/${n}.skb
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
        COMMAND skbanim ${desc} ${QV27_DEMO_GEN_DIR}/${n}.skb
        DEPENDS skbanim ${desc}
        COMMENT "Writing animation ${n}.skb")
    list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/${n}.skb)
endforeach()
