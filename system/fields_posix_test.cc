#include "system/fields.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>

#include "fault/fault.h"
#include "open_faults.h"
#include "scan_compare.h"
#include "temp_folder.h"

// The test program's read(): short and failing reads of the file under test.
extern "C" ssize_t read(int fd, void* buffer, std::size_t size) {
  return PlannedRead(fd, buffer, size);
}

namespace {

// Opening what a POSIX folder may hold in a settings file's place: folders,
// FIFOs, links and dot files.
class FieldsPosixTest : public testing::Test {
 protected:
  void TearDown() override { CloseFile(); }
  TempFolder folder_;
};

TEST_F(FieldsPosixTest, OpenErrors) {
  ASSERT_EQ(0, mkdir("folder.def", 0755));
  ASSERT_EQ(0, mkfifo("fifo.def", 0644));
  folder_.Write("real.def", "x");
  ASSERT_EQ(0, symlink("real.def", "link.def"));
  const OpenFault cases[] = {
      {"missing.def", false, 53}, {"NOPE\\X.DEF", false, 76}, {"C:\\X.DEF", false, 68},
      {"FOLDER.DEF", false, 53},  {"FIFO.DEF", false, 53},    {".hidden", false, 53},
      {"missing.def", true, 53},  {"nope/x.def", true, 76},   {"fifo.def", true, 53},
      {"link.def", true, 75},  // the exact path never follows a link
  };
  ExpectOpenFaults(cases);
  OpenInput("LINK.DEF", 1);  // a lookup counts a link as what it points to
  EXPECT_EQ("x", ReadField(1));
}

}  // namespace
