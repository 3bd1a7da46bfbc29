/*
 * Turns a Fault into one line of text from two tables searched by place. FaultSaid first looks for
 * a saying that fits both the error number and the place; failing that, it joins the number's
 * general meaning, the file or folder, and the activity at that place. Named adds the environment
 * variable in parentheses where the activity has one and it is set. FaultInWords puts the
 * program's name in front of the same text.
 */
#include "app/fault_words.h"

#include <cstdlib>

#include "fault/places.h"
#include "system/tempfile.h"

namespace {

// What the program is doing from place first to place last, by number.
// Where a fault there names a file or folder, variable is the environment
// variable that may have named it.
struct Activity {
  // Both ends belong to the range, and a single place has first equal to last. A place numbered
  // between the ends is covered without being listed.
  int first;
  int last;
  const char* doing;
  // nullptr where no variable can have named the file or folder.
  const char* variable;
};

constexpr Activity kActivities[] = {
    {kTitleGap, kBackspaceTextColour, "drawing the screen", nullptr},
    {kSettingsOpen, kSettingsOpen, "opening the settings file", nullptr},
    {kSettingsField1, kSettingsField5, "reading VANTRY.DEF", nullptr},
    {kSettingsTrust, kSettingsTrust, "checking who may change VANTRY.DEF", nullptr},
    {kListingCommand, kListingCommand, "building the command that lists the archive", nullptr},
    {kDeletionCommand, kDeletionCommand, "building the command that deletes the old members", nullptr},
    {kListingFile, kListingFile, "creating the listing file", kTempFolderVariable},
    {kListingRun, kListingRun, "listing the archive", "COMSPEC"},
    {kListingOpen, kListingOpen, "opening the archive's listing", nullptr},
    {kListingRead, kListingRead, "reading the archive's listing", nullptr},
    {kDeletionRun, kBatchDeletionRun, "deleting the old members", "COMSPEC"},
    {kWitnessListingRead, kWitnessListingRead, "reading the program's own listing of the archive",
     nullptr},
    {kArchiveLock, kArchiveLock, "locking the archive", nullptr},
};

// Errors that say more in words of their own than the number's meaning.
// "%s" stands for the file or folder; such words are used only when the
// fault names one.
struct Saying {
  int number;
  int first;
  int last;
  // Replaces the whole general text, so no " while " and activity follow it.
  const char* words;
};

// The number alone does not choose the words: kStringTooLong has three rows, told apart by place.
// Words without "%s" are used even when the fault names a file, which is then left out.
constexpr Saying kSayings[] = {
    {kInputPastEnd, kSettingsField1, kSettingsField5, "VANTRY.DEF has fewer than five fields"},
    {kPathFileAccessError, kSettingsTrust, kSettingsTrust,
     "VANTRY.DEF is refused: %s"},
    {kStringTooLong, kSettingsField1, kSettingsField5,
     "VANTRY.DEF has a field longer than 32,750 characters"},
    {kStringTooLong, kListingCommand, kDeletionCommand,
     "the archiver's command is longer than 32,750 characters"},
    {kStringTooLong, kListingRead, kListingRead,
     "the archive's listing has a field longer than 32,750 characters"},
    {kPathNotFound, kListingFile, kListingFile, "no such folder: %s"},
    {kBadFileName, kListingCommand, kDeletionCommand,
     "the archive %s cannot be handed to the archiver as it is: its name holds a double quote or "
     "a character the ANSI code page lacks"},
    {kFileNotFound, kListingRun, kListingRun, "no such command interpreter: %s"},
    {kFileNotFound, kDeletionRun, kBatchDeletionRun, "no such command interpreter: %s"},
    {kPermissionDenied, kArchiveLock, kArchiveLock, "another run is working on the archive %s"},
};

// Gives a pointer into the constant table, or nullptr for a place outside its ranges, which
// callers must check.
const Activity* ActivityAt(int place) {
  for (const Activity& a : kActivities) {
    if (a.first <= place && place <= a.last) return &a;
  }
  return nullptr;
}

// The file or folder, and the variable that named it when it is set.
std::string Named(const Fault& fault, const Activity* activity, Environment environment) {
  std::string named = fault.detail;
  if (activity != nullptr && activity->variable != nullptr) {
    const char* value = environment(activity->variable);
    // An empty value counts as unset. The variable is looked up when the line is made, not when
    // the fault arose, so it must still be set then.
    if (value != nullptr && *value != '\0') named += std::string(" (") + activity->variable + ")";
  }
  return named;
}

}  // namespace

const char* ProcessEnvironment(const char* name) { return std::getenv(name); }

std::string FaultInWords(const Fault& fault, Environment environment) {
  return "vantry-update: " + FaultSaid(fault, environment);
}

std::string FaultSaid(const Fault& fault, Environment environment) {
  const Activity* activity = ActivityAt(fault.place);
  std::string line = "error " + std::to_string(fault.number) + ": ";
  for (const Saying& s : kSayings) {
    if (s.number != fault.number || fault.place < s.first || fault.place > s.last) continue;
    std::string words = s.words;
    const std::size_t at = words.find("%s");
    if (at == std::string::npos) return line + words;
    // Without a name to put in, the search ends and the general form below is used: error 76 at
    // place 403 becomes "path not found while creating the listing file".
    if (fault.detail.empty()) break;
    // The two characters of "%s" are replaced once, so a "%s" within a file's own name stays as it
    // is.
    return line + words.replace(at, 2, Named(fault, activity, environment));
  }
  line += ErrorMeaning(fault.number);
  // With a name and an activity this gives, for error 75 at place 403 and "/ro", "path/file access
  // error: /ro" and the variable if set, then " while creating the listing file".
  if (!fault.detail.empty()) line += ": " + Named(fault, activity, environment);
  if (activity != nullptr) line += std::string(" while ") + activity->doing;
  return line;
}
