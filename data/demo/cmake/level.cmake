# The demo scene's level geometry (data/demo/level/DM01.txt), written by jsplevel as its
# three "JSP " pieces: two clump pieces and the own-data piece; and the level's textures
# (5:6:5 colour).
set(level_desc ${CMAKE_CURRENT_LIST_DIR}/../level/DM01.txt)
set(level_gen
    ${QV27_DEMO_GEN_DIR}/dm01_level_1.jsp
    ${QV27_DEMO_GEN_DIR}/dm01_level_2.jsp
    ${QV27_DEMO_GEN_DIR}/dm01_level_own.jsp)
add_custom_command(OUTPUT ${level_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND jsplevel ${level_desc} ${level_gen}
    DEPENDS jsplevel ${level_desc}
    COMMENT "Writing the demo's level geometry")
set(level_tex_gen ${QV27_DEMO_GEN_DIR}/level_floor.rwtx ${QV27_DEMO_GEN_DIR}/level_wall.rwtx)
add_custom_command(OUTPUT ${level_tex_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/level_floor.rwtx level_floor 32 16 200 200 200
            150 160 150 RGB565
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/level_wall.rwtx level_wall 32 8 210 200 190
            170 150 130 RGB565
    DEPENDS rwmodel
    COMMENT "Writing the demo level's textures")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${level_gen} ${level_tex_gen})
