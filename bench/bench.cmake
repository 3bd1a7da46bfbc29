# The scan's bench driver, from the program's own libraries: built with the
# flags of whatever build includes it, so bench/run times the build that is
# shipped. Configure with -DVANTRY_BENCH=ON.
add_executable(scan_bench bench/scan_bench.cc)
target_link_libraries(scan_bench PRIVATE vantry_update)
set_target_properties(scan_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
