# The archivers' real listings (tests/listings/*.txt) built into the tests
# as kCapturedListings, so that no test needs a file at run time, under
# Wine neither. Written only when they changed.
file(GLOB vantry_listing_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/listings/*.txt)
set(vantry_listings_h "// Made by cmake/embed-listings.cmake from tests/listings.\n#pragma once\n\n#include <string_view>\n\nstruct CapturedListing {\n  std::string_view name;\n  std::string_view text;\n};\n\ninline constexpr CapturedListing kCapturedListings[] = {\n")
foreach(file ${vantry_listing_files})
  get_filename_component(name ${file} NAME)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(APPEND vantry_listings_h "    {\"${name}\", std::string_view(\"${escaped}\", ${size})},\n")
endforeach()
string(APPEND vantry_listings_h "};\n")
file(WRITE ${CMAKE_BINARY_DIR}/generated/tests/listings.h.new "${vantry_listings_h}")
configure_file(${CMAKE_BINARY_DIR}/generated/tests/listings.h.new
               ${CMAKE_BINARY_DIR}/generated/tests/listings.h COPYONLY)
