# tests/media: one Qt Test class per file, with what each links (tests/CMakeLists.txt).
foreach(t all_albums_bloc browser_blocs image_detail_bloc video_folders_bloc)
  telvane_add_test(media_bloc_${t}_test SOURCES bloc/${t}_test.cpp
    LIBS test_support test_support_sim)
endforeach()
telvane_add_test(media_bloc_home_blocs_test SOURCES bloc/home_blocs_test.cpp LIBS test_support)
foreach(t albums_view gallery_grid media_browsers thumbnails video_folders_view video_player)
  telvane_add_test(media_view_${t}_test SOURCES view/${t}_test.cpp
    LIBS test_support test_support_sim test_support_ui)
endforeach()
