/*
 * Checks on a Windows host which fault each kind of unopenable name raises, by lookup and by exact
 * path, and that a hidden file the lookup passes over can still be read through its exact path.
 */
#include "system/fields.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fault/fault.h"
#include "open_faults.h"
#include "temp_folder.h"

namespace {

// Opening what a Windows folder may hold in a settings file's place.
class FieldsWin32Test : public testing::Test {
 protected:
  void TearDown() override {
    CloseFile();
    // Runs after the file is closed and while the folder still exists, as members are destroyed
    // after TearDown.
    SetFileAttributesW((folder_.path / "hidden.def").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  TempFolder folder_;
};

TEST_F(FieldsWin32Test, OpenErrors) {
  std::filesystem::create_directory("folder.def");
  std::ofstream("hidden.def") << "x";
  SetFileAttributesW((folder_.path / "hidden.def").c_str(), FILE_ATTRIBUTE_HIDDEN);
  const OpenFault cases[] = {
      {"missing.def", false, 53}, {"NOPE\\X.DEF", false, 76}, {"Q:\\X.DEF", false, 68},
      {"FOLDER.DEF", false, 53},  {"HIDDEN.DEF", false, 53},  {"missing.def", true, 53},
      {"nope\\x.def", true, 76},  {"folder.def", true, 53},   {"NUL", true, 53},
  };
  ExpectOpenFaults(cases);
  OpenInputPath("hidden.def", 1);  // the exact path is no search
  EXPECT_EQ("x", ReadField(1));
}

}  // namespace
