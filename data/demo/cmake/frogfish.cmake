# The frogfish's arena DF01 (packs/DF01.txt): its level geometry (level/DF01.txt, written by
# jsplevel as three "JSP " pieces) and the frogfish's animation table (tables/frogfish.txt);
# its rigged model and clips come through rigs.cmake and anims.cmake.
set(df01_desc ${CMAKE_CURRENT_LIST_DIR}/../level/DF01.txt)
set(df01_gen
    ${QV27_DEMO_GEN_DIR}/df01_level_1.jsp
    ${QV27_DEMO_GEN_DIR}/df01_level_2.jsp
    ${QV27_DEMO_GEN_DIR}/df01_level_own.jsp)
add_custom_command(OUTPUT ${df01_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND jsplevel ${df01_desc} ${df01_gen}
    DEPENDS jsplevel ${df01_desc}
    COMMENT "Writing the frogfish arena's level geometry")
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/frogfish.atbl
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND animtable ${CMAKE_CURRENT_LIST_DIR}/../tables/frogfish.txt
            ${QV27_DEMO_GEN_DIR}/frogfish.atbl
    DEPENDS animtable ${CMAKE_CURRENT_LIST_DIR}/../tables/frogfish.txt
    COMMENT "Writing animation table frogfish.atbl")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${df01_gen} ${QV27_DEMO_GEN_DIR}/frogfish.atbl)
# The cutscene of the frogfish's death (cutscenes/frogfish/boss_frogfish_death.txt, kept out
# of cutscenes.cmake's folder for the clip it plays): $GEN/boss_frogfish_death.ctoc and .csn.
set(ffdeath_desc ${CMAKE_CURRENT_LIST_DIR}/../cutscenes/frogfish/boss_frogfish_death.txt)
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/boss_frogfish_death.ctoc
                          ${QV27_DEMO_GEN_DIR}/boss_frogfish_death.csn
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND csnwrite ${ffdeath_desc} ${QV27_DEMO_GEN_DIR}/boss_frogfish_death.ctoc
            ${QV27_DEMO_GEN_DIR}/boss_frogfish_death.csn --gen ${QV27_DEMO_GEN_DIR}
    DEPENDS csnwrite ${ffdeath_desc} ${QV27_DEMO_GEN_DIR}/frogfish_hide.skb
    COMMENT "Writing cutscene boss_frogfish_death")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/boss_frogfish_death.ctoc
     ${QV27_DEMO_GEN_DIR}/boss_frogfish_death.csn)
# The frogfish's tongue (packs/DF01/tongue.txt): its animation table (tables/tongue.txt); its
# rigged model of 21 matrices and its eleven clips come through rigs.cmake and anims.cmake.
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/tongue.atbl
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND animtable ${CMAKE_CURRENT_LIST_DIR}/../tables/tongue.txt
            ${QV27_DEMO_GEN_DIR}/tongue.atbl
    DEPENDS animtable ${CMAKE_CURRENT_LIST_DIR}/../tables/tongue.txt
    COMMENT "Writing animation table tongue.atbl")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/tongue.atbl)
# The boss health bar's textures (packs/DF01/bar.txt): the bar's dark body, the white graph
# its units are tinted over, its end caps and the broken separator between two stages.
set(ffbar_gen)
foreach(bar "fx_boss_bar 16 4 40 40 56 64 64 88" "fx_boss_graph 8 4 255 255 255 235 235 235"
             "fx_boss_solid_bar 16 8 200 170 60 150 120 30"
             "fx_boss_broken_bar 16 2 200 170 60 20 20 30")
    separate_arguments(args UNIX_COMMAND "${bar}")
    list(GET args 0 n)
    add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/${n}.rwtx
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
        COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/${n}.rwtx ${args}
        DEPENDS rwmodel
        COMMENT "Writing the boss bar's texture ${n}.rwtx")
    list(APPEND ffbar_gen ${QV27_DEMO_GEN_DIR}/${n}.rwtx)
endforeach()
list(APPEND QV27_DEMO_GEN_OUTPUTS ${ffbar_gen})
