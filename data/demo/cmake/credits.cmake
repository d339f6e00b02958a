# The title's credits roll: tools/crdtwrite turns data/demo/credits/credits.txt into the
# scrambled credits asset the menu scene's pack holds.
set(credits_gen ${QV27_DEMO_GEN_DIR}/credits.crdt)
add_custom_command(OUTPUT ${credits_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND crdtwrite ${CMAKE_CURRENT_LIST_DIR}/../credits/credits.txt ${credits_gen}
    DEPENDS crdtwrite ${CMAKE_CURRENT_LIST_DIR}/../credits/credits.txt
    COMMENT "Writing the credits roll")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${credits_gen})
