/*
 * Pins the words of each error number and checks that Fail without a detail throws its number and
 * place unchanged.
 */
#include "fault/fault.h"

#include <gtest/gtest.h>

#include <string>

TEST(Fault, EveryReportedNumberHasItsMeaning) {
  struct Case {
    // Literal numbers, not the enum's names, so renumbering an enumerator fails the test; 0 and 99
    // have no row and reach the fallback.
    int number;
    // A std::string makes EXPECT_EQ compare text; two char pointers would be compared by address.
    std::string words;
  } cases[] = {
      {5, "illegal function call"}, {7, "out of memory"},
      {14, "out of string space"},  {15, "string too long"},
      {51, "internal error"},       {53, "file not found"},
      {57, "device I/O error"},     {62, "input past end of file"},
      {67, "too many files"},       {68, "device unavailable"},
      {70, "permission denied"},    {71, "disk not ready"},
      {72, "disk-media error"},     {75, "path/file access error"},
      {76, "path not found"},       {0, "unknown error"},
      {99, "unknown error"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.words, ErrorMeaning(c.number)) << c.number;
}

TEST(Fault, FailThrowsTheNumberAndPlace) {
  try {
    Fail(kInputPastEnd, 306);
    FAIL() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_EQ(62, fault.number);
    EXPECT_EQ(306, fault.place);
  }
}
