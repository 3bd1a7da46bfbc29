// A settings file that someone else could have written names a command the
// program would run as the user: it is refused before any field is read.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/fault_words.h"
#include "app/settings.h"
#include "fault/fault.h"
#include "fault/places.h"
#include "temp_folder.h"

namespace {

TEST(Settings, OnlyTheUsersOwnSettingsFileIsRead) {
  const passwd* nobody = getpwnam("nobody");
  const group* nogroup = getgrgid(nobody != nullptr ? nobody->pw_gid : 65534);
  struct Case {
    mode_t mode;
    bool nobodys;        // owned by nobody, in nobody's group: only root can
    bool nobodys_group;  // the user's, in nobody's group: only root can
    const char* why;     // "" when read
  };
  const Case cases[] = {
      {0644, false, false, ""},
      {0600, false, false, ""},
      {0444, false, false, ""},
      {0666, false, false, "every user may write it"},
      {0602, false, false, "every user may write it"},
      {0644, true, false, "it is owned by another user (nobody)"},
      {0600, true, false, "it is owned by another user (nobody)"},
      {0644, false, true, ""},
      {0664, false, true, "the users of group "},  // the group's name follows
  };
  for (const Case& c : cases) {
    if ((c.nobodys || c.nobodys_group) && (geteuid() != 0 || nobody == nullptr || nogroup == nullptr))
      continue;
    TempFolder folder;
    folder.Write("VANTRY.DEF", "1\nzip -A\n3\n4\n5\n");
    if (c.nobodys) {
      ASSERT_EQ(0, chown("VANTRY.DEF", nobody->pw_uid, nobody->pw_gid));
    }
    if (c.nobodys_group) {
      ASSERT_EQ(0, chown("VANTRY.DEF", geteuid(), nogroup->gr_gid));
    }
    ASSERT_EQ(0, chmod("VANTRY.DEF", c.mode));
    std::string why = c.why;
    if (c.nobodys_group && !why.empty()) why += std::string(nogroup->gr_name) + " may write it";
    ArchiveCommand = "unset";
    const std::string shown = "mode " + std::to_string(c.mode) + (c.nobodys ? " nobody's" : "") +
                              (c.nobodys_group ? " nobody's group" : "");
    try {
      LoadSettings();
      EXPECT_EQ("", why) << shown;
      EXPECT_EQ("zip -A", ArchiveCommand) << shown;
    } catch (const Fault& fault) {
      EXPECT_EQ(kPathFileAccessError, fault.number) << shown;
      EXPECT_EQ(kSettingsTrust, fault.place) << shown;
      EXPECT_EQ("vantry-update: error 75: VANTRY.DEF is refused: " + why, FaultInWords(fault))
          << shown;
      EXPECT_EQ("unset", ArchiveCommand) << shown;
    }
  }
}

}  // namespace
