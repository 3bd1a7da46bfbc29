/*
 * Runs LoadSettings on small settings files, each in its own temporary folder, and checks the
 * command it leaves or the fault it raises.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include "fault/fault.h"
#include "temp_folder.h"

TEST(Settings, ArchiveCommandIsTheSecondField) {
  // Commas and line ends both part fields, so "a,b\nc\nd\ne\n" holds five and gives b; quotes and
  // leading spaces are dropped.
  struct Case { const char* file; const char* content; const char* command; };
  const Case cases[] = {
      {nullptr, nullptr, "PKZIP -A"},
      {".VANTRY.DEF", "1\n2\n3\n4\n5\n", "PKZIP -A"},  // hidden: not found
      {"VANTRY.DEF", "x\r\nZIPPER -d\r\n3\r\n4\r\n5\r\n", "ZIPPER -d"},
      {"VANTRY.DEF", "x\n  PKZIP -A\n3\n4\n5\n", "PKZIP -A"},
      {"VANTRY.DEF", "a,b\nc\nd\ne\n", "b"},
      {"vantry.def", "1,\"zip -A\",3,4,5", "zip -A"},
      {"Vantry.Def", "1\n7z a\n3\n4\n5", "7z a"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    if (c.file != nullptr) folder.Write(c.file, c.content);
    // No case expects this value, so a load that assigns nothing fails, even where the default is
    // due.
    ArchiveCommand = "unset";
    LoadSettings();
    EXPECT_EQ(c.command, ArchiveCommand) << (c.content ? c.content : "no file");
  }
}

TEST(Settings, FewerThanFiveFieldsIsErrorSixtyTwo) {
  // The last one a single text (^Z, then 5), in parentheses as one.
  const char* contents[] = {"1\n2\n3\n4\n", "", "1,2,3,4,   ", ("1\r\n2\r\n3\r\n4\r\n\x1a" "5\r\n")};
  // The third text has four fields: only spaces follow its last comma.
  for (const char* content : contents) {
    TempFolder folder;
    folder.Write("VANTRY.DEF", content);
    try {
      LoadSettings();
      ADD_FAILURE() << content;
    } catch (const Fault& fault) {
      EXPECT_EQ(62, fault.number) << content;
    }
  }
}
