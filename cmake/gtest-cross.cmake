# GoogleTest built from Debian's sources (package googletest) inside a cross
# build, where find_package(GTest) cannot use the host's libraries. Gives
# the same imported names as find_package: GTest::gtest, GTest::gtest_main,
# GTest::gmock, GTest::gmock_main.
#
#   include(cmake/gtest-cross.cmake)   # instead of find_package(GTest)
#   target_link_libraries(t PRIVATE GTest::gtest GTest::gtest_main)
#
# GOOGLETEST_SOURCE_DIR overrides where the sources are looked for.

set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${GOOGLETEST_SOURCE_DIR}: "
                      "install the Debian package googletest")
endif()

if(NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_build_tests OFF CACHE BOOL "" FORCE)
  # The project's warning options (-Werror and all) are for its own code:
  # GoogleTest is built with the compiler's defaults. Subfolders take the
  # folder's options when they are added, so they are set aside meanwhile.
  get_directory_property(_gtest_saved_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_gtest_saved_options}")
  unset(_gtest_saved_options)
  # GoogleTest 1.12 names its targets GTest::... itself; older ones do not.
  # Its headers come in as system headers, so the project's warnings stay
  # quiet inside them.
  foreach(_gtest_lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${_gtest_lib})
      add_library(GTest::${_gtest_lib} ALIAS ${_gtest_lib})
    endif()
  endforeach()
  unset(_gtest_lib)
endif()
