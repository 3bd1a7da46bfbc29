/*
 * Checks that each code from 128 to 255 survives the trip to Unicode and back, plus a few fixed
 * characters.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>

TEST(Cp437, TableRoundTripsTheUpperHalf) {
  for (int code = 128; code < 256; ++code) {
    EXPECT_EQ(code, UnicodeToCp437(Cp437ToUnicode(static_cast<unsigned char>(code)))) << code;
  }
  EXPECT_EQ(U'\u2502', Cp437ToUnicode(179));
  EXPECT_EQ(U'\u250C', Cp437ToUnicode(218));
  EXPECT_EQ(U'A', Cp437ToUnicode('A'));
  EXPECT_EQ(-1, UnicodeToCp437(U'A'));
}

