# The lens flare's texture (packs/DM01/lensflare.txt): a soft glow, white in the middle
# falling to black at the rim, to be added to the picture.
set(lensflare_gen ${QV27_DEMO_GEN_DIR}/flare_glow.rwtx)
add_custom_command(OUTPUT ${lensflare_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel glow ${QV27_DEMO_GEN_DIR}/flare_glow.rwtx flare_glow 32
    DEPENDS rwmodel
    COMMENT "Writing the lens flare's glow")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${lensflare_gen})
