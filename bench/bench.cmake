# The scan's bench driver, from the program's own libraries: built with the
# flags of whatever build includes it, so bench/run times the build that is
# shipped. Configure with -DVANTRY_BENCH=ON.
add_executable(scan_bench bench/scan_bench.cc)
target_link_libraries(scan_bench PRIVATE vantry_update)
set_target_properties(scan_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# Linked as the program is, so that its start costs what the program's does.
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT VANTRY_SANITIZE)
  target_link_options(scan_bench PRIVATE -static-libstdc++ -static-libgcc)
endif()

# Start to first frame, timed over a pseudo-terminal without an interpreter
# in between, and the same menu drawn by ncurses to race the program against.
add_executable(first_frame bench/first_frame.cc)
set_target_properties(first_frame PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
find_library(VANTRY_BENCH_CURSES NAMES ncursesw ncurses)
if(VANTRY_BENCH_CURSES)
  add_executable(curses_menu bench/curses_menu.cc)
  target_link_libraries(curses_menu PRIVATE ${VANTRY_BENCH_CURSES})
  set_target_properties(curses_menu PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  # Every screen of an update as ncurses draws it (wide characters).
  add_executable(curses_player bench/curses_player.cc)
  target_link_libraries(curses_player PRIVATE ${VANTRY_BENCH_CURSES})
  set_target_properties(curses_player PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
