# Korvish's and his bat's animation tables (tables/korvish.txt, tables/korbat.txt) for the
# first Korvish fight's scene (packs/DK01).
foreach(n korvish korbat)
    add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/${n}.atbl
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
        COMMAND animtable ${CMAKE_CURRENT_LIST_DIR}/../tables/${n}.txt
                ${QV27_DEMO_GEN_DIR}/${n}.atbl
        DEPENDS animtable ${CMAKE_CURRENT_LIST_DIR}/../tables/${n}.txt
        COMMENT "Writing animation table ${n}.atbl")
    list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/${n}.atbl)
endforeach()

# Korvish's death cutscene (cutscenes/boss_korvish1_death.txt) animates him with his defeat.
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/boss_korvish1_death.ctoc APPEND
    DEPENDS ${QV27_DEMO_GEN_DIR}/korvish_defeat.skb)
