// The walk over a table of names that must not open, for the settings
// file's and the listing's ways in (OpenInput, OpenInputPath), on each
// platform with its own table.
#pragma once

#include <gtest/gtest.h>

#include <span>

#include "fault/fault.h"
#include "system/fields.h"

struct OpenFault {
  const char* name;
  bool exact_path;  // OpenInputPath instead of OpenInput
  int number;
};

// Each name fails with its number at the place of the open; an exact path
// is named for the message after the report.
inline void ExpectOpenFaults(std::span<const OpenFault> cases) {
  for (const OpenFault& c : cases) {
    try {
      if (c.exact_path) {
        OpenInputPath(c.name, 8);
      } else {
        OpenInput(c.name, 8);
      }
      ADD_FAILURE() << "no fault for '" << c.name << "'";
    } catch (const Fault& fault) {
      EXPECT_EQ(c.number, fault.number) << "name '" << c.name << "'";
      EXPECT_EQ(8, fault.place);
      if (c.exact_path) {
        EXPECT_EQ(c.name, fault.detail);
      }
    }
  }
}
