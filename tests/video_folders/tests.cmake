# tests/video_folders: one Qt Test program per file, with what each links (tests/CMakeLists.txt).
telvane_add_test(video_folders_video_folders_bloc_test SOURCES video_folders_bloc_test.cpp
  LIBS test_support test_support_sim)
telvane_add_test(video_folders_view_video_folders_view_test SOURCES view/video_folders_view_test.cpp
  LIBS test_support test_support_sim test_support_ui)
