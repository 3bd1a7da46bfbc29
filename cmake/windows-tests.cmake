# The Windows build's own tests, run under Wine: the recording archiver the
# unit and end-to-end tests hand names to, 7-Zip's 7za.exe, and the tmux
# runs of the program.

# Records every byte of how it was called; built with the tests.
add_executable(record-args-win tests/helpers/record_args_win32.cc)
target_link_options(record-args-win PRIVATE -municode)
set_target_properties(record-args-win PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/helpers)
# Grows the console it shares with the program, for the size tests.
add_executable(grow-console tests/helpers/grow_console_win32.cc)
target_link_options(grow-console PRIVATE -municode)
set_target_properties(grow-console PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/helpers)
foreach(layer ${VANTRY_LAYERS})
  if(TARGET ${layer}_tests)
    add_dependencies(${layer}_tests record-args-win grow-console)
  endif()
endforeach()

# 7-Zip's own Windows build, the real archiver of the tests; scripts/deps
# unpacks it from the npm package 7zip-bin.
set(VANTRY_7ZA ${CMAKE_SOURCE_DIR}/build-deps/7zip-bin-5.2.0/win/x64/7za.exe CACHE FILEPATH
    "7-Zip's Windows program 7za.exe, for the tests")

file(GLOB e2e_scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*_win32_test.sh)
foreach(script ${e2e_scripts})
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME e2e.${name}
    COMMAND bash ${script} $<TARGET_FILE:vantry-update> $<TARGET_FILE:record-args-win>
            ${VANTRY_WINEPREFIX} ${VANTRY_7ZA})
  set_tests_properties(e2e.${name} PROPERTIES TIMEOUT 300 LABELS e2e)
endforeach()
