# The entity corner's models (packs/DM01/entity.txt): the hanging lamp (a warm shade 0.6
# across and 0.4 high, hanging below its origin) and the checkpoint post (0.6 across and
# 2.2 high, standing on its base), with the crate's checker texture, tinted.
set(entity_gen
    ${QV27_DEMO_GEN_DIR}/entity_lamp.dff
    ${QV27_DEMO_GEN_DIR}/entity_post.dff)
add_custom_command(OUTPUT ${entity_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/entity_lamp.dff -0.3 -0.4 -0.3 0.3 0 0.3
            255 225 110 255 crate_wood
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/entity_post.dff -0.3 0 -0.3 0.3 2.2 0.3
            235 80 70 255 crate_wood --colltree
    DEPENDS rwmodel
    COMMENT "Writing the entity corner's models")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${entity_gen})
