# Tests of the platform layer's storage: volume paths, the file layer, text
# files, star files, the resource cache, the kind checks and the read-ahead
# queue.
foreach(t volume pfil txed star virt hotf rsrc)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/storage_${t}_test.cpp)
    story_add_test(storyrun_storage_${t}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/storage_${t}_test.cpp
                   LIBS storyrun_platform LABELS storyrun)
  endif()
endforeach()

story_add_fuzz(storyrun_star_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/storage_star_fuzz.cpp
               LIBS storyrun_platform CORPUS ${CMAKE_CURRENT_LIST_DIR}/star_corpus)

story_add_fuzz(storyrun_rsrc_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/rsrc_fuzz.cpp
               LIBS storyrun_platform CORPUS ${CMAKE_CURRENT_LIST_DIR}/rsrc_corpus SECONDS 2)
