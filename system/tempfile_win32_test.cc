/*
 * Checks the listing file against the real temporary folder of the user running the tests. There
 * is no fixture, so a test that creates a listing removes it itself, and a second creation
 * replaces the first. Paths come back as narrow strings and are widened before the file system is
 * asked about them. One test reads the folder's access list through the Win32 security calls, and
 * another points TMP elsewhere for a while.
 */
#include "system/tempfile.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "fault/fault.h"
#include "system/fields.h"
#include "system/host_text_win32.h"

namespace fs = std::filesystem;

namespace {

std::wstring TempPath() {
  wchar_t temp[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  return std::wstring(temp, length);
}

TEST(TempFileWin32, ANewFileInAFolderOfItsOwnInTheTemporaryFolder) {
  const fs::path path = Widen(CreateListingFile(1));
  const fs::path folder = path.parent_path();
  // GetTempPathW ends its result with a backslash; appending "" gives the parent the same trailing
  // separator, so that the two compare equal.
  EXPECT_EQ(fs::path(TempPath()), folder.parent_path() / "");
  EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex("vantry-[0-9a-f]{8}")))
      << folder;
  EXPECT_EQ("listing.lst", path.filename().string());
  ASSERT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(0u, fs::file_size(path));

  const fs::path second = Widen(CreateListingFile(1));  // the first goes
  EXPECT_NE(folder, second.parent_path());
  EXPECT_FALSE(fs::exists(folder));
  RemoveListingFile();
  EXPECT_FALSE(fs::exists(second));
  EXPECT_FALSE(fs::exists(second.parent_path()));
  RemoveListingFile();  // twice is harmless
  RemoveListingFileFromSignal();
}

// The folder's ACL gives it to the user alone, not inherited from a
// temporary folder others may read.
TEST(TempFileWin32, TheFolderIsTheUsersAlone) {
  const fs::path folder = fs::path(Widen(CreateListingFile(1))).parent_path();
  // dacl will point into descriptor, so only descriptor is freed, and only after the loop. A null
  // DACL would grant everyone full access, hence the check for it.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                                                 DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                                 &dacl, nullptr, &descriptor));
  // Nobody but the user and the system: no Everyone, no Users.
  ASSERT_NE(nullptr, dacl);
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  // The SID that TOKEN_USER points to is written behind the structure in the same buffer; room
  // makes space for it, and info must live as long as the SID is used.
  union {
    TOKEN_USER user;
    unsigned char room[256];
  } info;
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, &info, sizeof info, &size));
  CloseHandle(token);
  unsigned char system_sid[SECURITY_MAX_SID_SIZE];
  DWORD system_size = sizeof system_sid;
  ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system_sid, &system_size));
  // With no entries the loop below would pass without checking anything.
  EXPECT_GT(dacl->AceCount, 0);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    // The SID is stored inside the entry itself, starting at SidStart, so the address of that
    // field is the SID.
    PSID sid = &ace->SidStart;
    EXPECT_TRUE(EqualSid(sid, info.user.User.Sid) || EqualSid(sid, system_sid)) << "ACE " << i;
  }
  LocalFree(descriptor);
  RemoveListingFile();
}

// A scan that failed leaves the listing open as file 1; it goes all the
// same, and its folder with it.
TEST(TempFileWin32, RemovedWhileStillOpenToBeRead) {
  const std::string path = CreateListingFile(1);
  OpenInputPath(path, 2);
  // RemoveListingFile closes file 1 before deleting; RemoveListingFileFromSignal alone does not,
  // and Windows would keep the open file and so its folder.
  RemoveListingFile();
  EXPECT_FALSE(fs::exists(Widen(path)));
  EXPECT_FALSE(fs::exists(fs::path(Widen(path)).parent_path()));
}

TEST(TempFileWin32, AMissingTemporaryFolderIs76NamingIt) {
  const std::wstring saved = TempPath();
  // GetTempPathW looks at TMP first and does not check that the folder exists, so the fault comes
  // from creating the private folder in it. The trailing backslash matches the form in which the
  // fault names the folder.
  const std::wstring missing = saved + L"vantry-no-such-folder\\";
  SetEnvironmentVariableW(L"TMP", missing.c_str());
  try {
    CreateListingFile(7);
    ADD_FAILURE() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_EQ(76, fault.number);
    EXPECT_EQ(7, fault.place);
    EXPECT_EQ(Narrow(missing), fault.detail);
  }
  // The environment is shared by the whole process; later tests need a temporary folder that
  // exists.
  SetEnvironmentVariableW(L"TMP", saved.c_str());
}

}  // namespace
