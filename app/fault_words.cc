#include "app/fault_words.h"

#include <cstdlib>

namespace {

// What the program is doing at a range of places. Where a fault there names
// a file or folder, variable is the environment variable that may have
// named it.
struct Activity {
  int first;
  int last;
  const char* doing;
  const char* variable;
};

constexpr Activity kActivities[] = {
    {201, 215, "drawing the screen", nullptr},
    {301, 301, "opening the settings file", nullptr},
    {302, 306, "reading VANTRY.DEF", nullptr},
    {401, 401, "building the command that lists the archive", nullptr},
    {402, 402, "building the command that deletes the old members", nullptr},
    {403, 403, "creating the listing file", "TMPDIR"},
    {404, 404, "listing the archive", "COMSPEC"},
    {405, 405, "opening the archive's listing", nullptr},
    {406, 406, "reading the archive's listing", nullptr},
    {407, 409, "deleting the old members", "COMSPEC"},
};

// Errors that say more in words of their own than the number's meaning.
// "%s" stands for the file or folder; such words are used only when the
// fault names one.
struct Saying {
  int number;
  int first;
  int last;
  const char* words;
};

constexpr Saying kSayings[] = {
    {kInputPastEnd, 302, 306, "VANTRY.DEF has fewer than five fields"},
    {kStringTooLong, 302, 306, "VANTRY.DEF has a field longer than 32,750 characters"},
    {kStringTooLong, 401, 402, "the archiver's command is longer than 32,750 characters"},
    {kStringTooLong, 406, 406, "the archive's listing has a field longer than 32,750 characters"},
    {kPathNotFound, 403, 403, "no such folder: %s"},
    {kFileNotFound, 404, 404, "no such command interpreter: %s"},
    {kFileNotFound, 407, 409, "no such command interpreter: %s"},
};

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
    if (fault.detail.empty()) break;
    return line + words.replace(at, 2, Named(fault, activity, environment));
  }
  line += ErrorMeaning(fault.number);
  if (!fault.detail.empty()) line += ": " + Named(fault, activity, environment);
  if (activity != nullptr) line += std::string(" while ") + activity->doing;
  return line;
}
