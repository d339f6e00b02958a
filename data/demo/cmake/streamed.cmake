# Two pictures the demo scene's pack keeps in its streamed-texture layer (packs/DM01/
# streamed.txt), read by the texture manager only when a handle asks for them: a 64 x 64
# checker in 8888 colour and one in 8-bit palette indices over a 5:6:5 palette.
set(streamed_gen
    ${QV27_DEMO_GEN_DIR}/card_a.rwtx
    ${QV27_DEMO_GEN_DIR}/card_b.rwtx)
add_custom_command(OUTPUT ${streamed_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/card_a.rwtx card_a 64 16 230 60 40 250 220 200
            RGBA8
    COMMAND rwmodel checker ${QV27_DEMO_GEN_DIR}/card_b.rwtx card_b 64 8 40 160 70 240 240 240
            C8:RGB565
    DEPENDS rwmodel
    COMMENT "Writing the demo's streamed textures")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${streamed_gen})
