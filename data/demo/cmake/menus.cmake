# The menus' textures: the title's backdrop (a 32 x 32 checker of 8-texel squares in two deep
# blues, tiled over the screen) and the frames of the menus' panels (16 x 16 checkers of 4-texel
# squares, drawn in nine parts so the corners keep their size).
set(menus_gen ${QV27_DEMO_GEN_DIR}/menu_back.rwtx ${QV27_DEMO_GEN_DIR}/menu_frame.rwtx
    ${QV27_DEMO_GEN_DIR}/pause_frame.rwtx)
add_custom_command(OUTPUT ${menus_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/menu_back.rwtx menu_back 32 8 16 24 70 24 40
            100 RGBA8
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/menu_frame.rwtx menu_frame 16 4 30 60 150
            110 170 240 RGBA8
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/pause_frame.rwtx pause_frame 16 4 60 30 110
            150 110 220 RGBA8
    DEPENDS rwmodel
    COMMENT "Writing the menus' textures")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${menus_gen})

# The loading screen's textures (in the front end's common pack, open while scenes load): a
# backdrop checker in deep purples and its panel's frame.
set(loading_gen ${QV27_DEMO_GEN_DIR}/loading_back.rwtx ${QV27_DEMO_GEN_DIR}/loading_frame.rwtx)
add_custom_command(OUTPUT ${loading_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/loading_back.rwtx loading_back 32 8 36 20 60
            54 30 84 RGBA8
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/loading_frame.rwtx loading_frame 16 4 120 60
            170 200 150 240 RGBA8
    DEPENDS rwmodel
    COMMENT "Writing the loading screen's textures")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${loading_gen})
