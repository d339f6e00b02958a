# The demo's movies, written by tools/fmvwrite when the movie kit has FFmpeg: the first logo
# movie of the start-up (a short picture with a jingle). The other logo movies are left out:
# the game skips a movie the disc does not have.
if(QV27_HAVE_FFMPEG)
    add_custom_command(OUTPUT ${QV27_DEMO_DIR}/FMV/LogoWemG.BIK
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_DIR}/FMV
        COMMAND fmvwrite logo ${QV27_DEMO_DIR}/FMV/LogoWemG.BIK
        DEPENDS fmvwrite
        COMMENT "Writing the demo's logo movie")
    list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_DIR}/FMV/LogoWemG.BIK)
endif()
