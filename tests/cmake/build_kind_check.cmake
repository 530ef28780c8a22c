# Script mode: cmake [-DTROVAN_RELEASE=ON] [-DTROVAN_NOTICE_HOST=H] [-DTROVAN_PUBLISHER_KEY=K] [-DTROVAN_HOME_PAGE=A]
#   -P build_kind_check.cmake
# runs the build-kind check of the top-level CMakeLists.txt with those settings.
if(NOT DEFINED TROVAN_NOTICE_HOST)
  set(TROVAN_NOTICE_HOST "127.0.0.1")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/TrovanBuildKind.cmake)
trovan_check_build_kind()
trovan_home_page()
