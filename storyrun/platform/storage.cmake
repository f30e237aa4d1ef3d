# Storage of the platform layer: volume paths, the file layer and its reader
# thread, text files, star files, the resource cache, the kind checks, the
# read-ahead queue and the file-dialog seam.
target_sources(storyrun_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/filedialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hotf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pfil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pfil_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pfil_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rsrc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/star.cpp
  ${CMAKE_CURRENT_LIST_DIR}/txed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/virt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/volume.cpp
)
find_package(Threads REQUIRED)
target_link_libraries(storyrun_platform PUBLIC Threads::Threads)
