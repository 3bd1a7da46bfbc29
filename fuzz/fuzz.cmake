# libFuzzer targets, one per file fuzz/<name>_fuzz.cc. The library is built a
# second time with coverage instrumentation and the sanitizers, so that the
# fuzzer sees inside it and every memory or UB fault stops the run.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VANTRY_FUZZ needs clang: configure with CXX=clang++")
endif()

set(VANTRY_FUZZ_SANITIZERS address,undefined)

add_library(vantry_fuzz_core STATIC ${VANTRY_SOURCES})
target_include_directories(vantry_fuzz_core PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(vantry_fuzz_core PUBLIC ${VANTRY_TINFO} ${CMAKE_DL_LIBS})
target_include_directories(vantry_fuzz_core PUBLIC ${VANTRY_LIBZIP_INCLUDE_DIRS})
target_compile_definitions(vantry_fuzz_core PRIVATE VANTRY_LIBZIP_SONAME="${VANTRY_LIBZIP_SONAME}")
# Only the library gets the coverage instrumentation: the targets' own
# checks and reference models would cost most of the time and guide nothing.
target_compile_options(vantry_fuzz_core PRIVATE -fsanitize=fuzzer-no-link)
target_compile_options(vantry_fuzz_core PUBLIC
  -fsanitize=${VANTRY_FUZZ_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)

file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cc)
add_custom_target(vantry_fuzzers)
foreach(source ${fuzz_sources})
  get_filename_component(name ${source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${name})
  add_executable(${name}_fuzz ${source})
  target_link_libraries(${name}_fuzz PRIVATE vantry_fuzz_core)
  # The harnesses the unit tests share, as tests/ names them.
  target_include_directories(${name}_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer,${VANTRY_FUZZ_SANITIZERS})
  set_target_properties(${name}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(vantry_fuzzers ${name}_fuzz)
endforeach()
