# The demo's fly-through paths: fly/NAME.txt becomes $GEN/NAME.fly (flythrough).
set(fly_gen)
file(GLOB fly_descs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../fly/*.txt)
foreach(desc ${fly_descs})
    get_filename_component(n ${desc} NAME_WE)
    add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/${n}.fly
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
        COMMAND flythrough ${desc} ${QV27_DEMO_GEN_DIR}/${n}.fly
        DEPENDS flythrough ${desc}
        COMMENT "Writing fly-through ${n}.fly")
    list(APPEND fly_gen ${QV27_DEMO_GEN_DIR}/${n}.fly)
endforeach()
list(APPEND QV27_DEMO_GEN_OUTPUTS ${fly_gen})
