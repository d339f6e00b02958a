# The level geometry of Korvish's pier by the sea (level/DK02.txt, packs/DK02), written by
# jsplevel as its three "JSP " pieces.
set(level_dk02_desc ${CMAKE_CURRENT_LIST_DIR}/../level/DK02.txt)
set(level_dk02_gen
    ${QV27_DEMO_GEN_DIR}/dk02_level_1.jsp
    ${QV27_DEMO_GEN_DIR}/dk02_level_2.jsp
    ${QV27_DEMO_GEN_DIR}/dk02_level_own.jsp)
add_custom_command(OUTPUT ${level_dk02_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND jsplevel ${level_dk02_desc} ${level_dk02_gen}
    DEPENDS jsplevel ${level_dk02_desc}
    COMMENT "Writing the pier's level geometry")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${level_dk02_gen})

# Korvish's death cutscene by the sea (cutscenes/boss_korvish2_death.txt) animates him with
# his defeat.
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/boss_korvish2_death.ctoc APPEND
    DEPENDS ${QV27_DEMO_GEN_DIR}/korvish_defeat.skb)
