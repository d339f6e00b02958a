# The demo's glass pane, written by rwmodel: a thin lit box of pale blue glass whose
# material alpha (two thirds) lets the floor show through once the scene's pipe table blends
# it, and is the glow the pane writes into the frame buffer's alpha channel: enough to bloom.
set(buckets_gen ${QV27_DEMO_GEN_DIR}/glass.dff)
add_custom_command(OUTPUT ${buckets_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/glass.dff -1.5 0 -0.05 1.5 2.5 0.05 140 200 255 170
    DEPENDS rwmodel
    COMMENT "Writing the demo's glass pane")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${buckets_gen})
