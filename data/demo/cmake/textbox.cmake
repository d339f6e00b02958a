# The frame of the sign's text box (packs/DM01/textbox.txt): a 16 x 16 checker of 4-pixel
# squares, deep blue and light blue, drawn in nine pieces so its corners keep their size.
set(textbox_gen ${QV27_DEMO_GEN_DIR}/sign_frame.rwtx)
add_custom_command(OUTPUT ${textbox_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/sign_frame.rwtx sign_frame 16 4 20 40 120
            90 150 230 RGBA8
    DEPENDS rwmodel
    COMMENT "Writing the sign's frame")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${textbox_gen})
