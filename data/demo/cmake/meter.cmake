# The boss meter's title icons (data/demo/meter/*.txt, pictures as text that rwmodel picture
# reads): one 32 x 40 plate a boss, gold-rimmed with the boss's face on his own backdrop, 40
# texels tall so that the meter's icon quad (taller than it is wide on the screen) shows it
# unstretched. Each boss scene's pack holds its boss's under the name the meter looks for.
set(meter_icons "korvish1 uii_boss_meter_b101" "frogfish uii_boss_meter_b201"
    "korvish2 uii_boss_meter_b301" "zorvath uii_boss_meter_b401")
foreach(row ${meter_icons})
    separate_arguments(args UNIX_COMMAND "${row}")
    list(GET args 0 boss)
    list(GET args 1 n)
    set(pic ${CMAKE_CURRENT_LIST_DIR}/../meter/${boss}.txt)
    add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/${n}.rwtx
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
        COMMAND rwmodel picture ${QV27_DEMO_GEN_DIR}/${n}.rwtx ${n} ${pic}
        DEPENDS rwmodel ${pic}
        COMMENT "Writing the boss meter's icon ${n}.rwtx")
    list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/${n}.rwtx)
endforeach()
