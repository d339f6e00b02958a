# The demo's sounds: each sounds/NAME.txt becomes the sound-info asset $GEN/NAME.sndi,
# synthesised by sndsynth (no recorded sample is part of the demo).
file(GLOB demo_sounds CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../sounds/*.txt)
foreach(desc ${demo_sounds})
    get_filename_component(n ${desc} NAME_WE)
    add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/${n}.sndi
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
        COMMAND sndsynth ${desc} ${QV27_DEMO_GEN_DIR}/${n}.sndi
        DEPENDS sndsynth ${desc}
        COMMENT "Synthesising sounds ${n}.sndi")
    list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/${n}.sndi)
endforeach()
