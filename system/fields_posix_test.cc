#include "system/fields.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "fault/fault.h"
#include "open_faults.h"
#include "system/input.h"
#include "temp_folder.h"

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

namespace {

// The reads the test hands the reader: at most g_cap bytes each, and call
// g_fail_on failing with g_error.
std::size_t g_cap = 0;
int g_fail_on = 0;
int g_error = 0;
int g_calls = 0;

ssize_t TestRead(int fd, void* buffer, std::size_t size) {
  if (++g_calls == g_fail_on) {
    errno = g_error;
    return -1;
  }
  return read(fd, buffer, std::min(size, g_cap));
}

// Short reads split no field; an interrupted read is read again; any other
// failing read is the fault of its errno at the reader's place.
TEST_F(FieldsPosixTest, ReadsThroughTheHandedInRead) {
  struct Case {
    std::size_t cap;
    int fail_on;
    int error;
    int fault;  // 0: the fields come whole
    int place;  // the open's before the first field, else the reading's
  };
  const Case cases[] = {
      {1, 0, 0, 0, 0},   {3, 0, 0, 0, 0},    {1, 4, EINTR, 0, 0},
      {1, 1, EIO, 57, 1}, {2, 5, EIO, 57, 9}, {7, 2, EACCES, 75, 9},
  };
  folder_.Write("list.txt", "first,\"sec,ond\"\r\nthird\n");
  for (const Case& c : cases) {
    g_cap = c.cap;
    g_fail_on = c.fail_on;
    g_error = c.error;
    g_calls = 0;
    g_input_read = TestRead;
    std::vector<std::string> fields;
    Fault fault{0, 0};
    try {
      OpenInputPath("list.txt", 1);  // read at its first AtEndOfFile
      while (!AtEndOfFile()) fields.push_back(ReadField(9));
    } catch (const Fault& thrown) {
      fault = thrown;
    }
    CloseFile();
    g_input_read = read;
    const std::string at = "reads of " + std::to_string(c.cap) + ", call " + std::to_string(c.fail_on);
    EXPECT_EQ(c.fault, fault.number) << at;
    if (c.fault == 0) {
      EXPECT_GT(g_calls, 23 / static_cast<int>(c.cap)) << at;  // the reads were the test's
      EXPECT_EQ((std::vector<std::string>{"first", "sec,ond", "third"}), fields) << at;
    } else {
      EXPECT_EQ(c.fail_on, g_calls) << at;
      EXPECT_EQ(c.place, fault.place) << at;
    }
  }
}

}  // namespace
