# The spinner's ribbon texture (packs/SP01/nmefx.txt): a soft glow the worm-head ribbon is
# drawn with, added to the picture.
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/fx_spinner_swirl.rwtx
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel glow ${QV27_DEMO_GEN_DIR}/fx_spinner_swirl.rwtx fx_spinner_swirl 16
    DEPENDS rwmodel
    COMMENT "Writing the spinner's ribbon texture")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/fx_spinner_swirl.rwtx)
