# Builds the demo data set into QV27_DEMO_DIR. Text files (INI files, the pad script) are
# copied as they are; packs are built from their text descriptions by the tools.
file(GLOB demo_text CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.INI
     ${CMAKE_CURRENT_LIST_DIR}/*.PAD)
set(demo_outputs)
foreach(f ${demo_text})
    get_filename_component(n ${f} NAME)
    add_custom_command(OUTPUT ${QV27_DEMO_DIR}/${n}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_DIR}
        COMMAND ${CMAKE_COMMAND} -E copy ${f} ${QV27_DEMO_DIR}/${n}
        DEPENDS ${f})
    list(APPEND demo_outputs ${QV27_DEMO_DIR}/${n})
endforeach()
add_custom_target(qv27_demo ALL DEPENDS ${demo_outputs})
