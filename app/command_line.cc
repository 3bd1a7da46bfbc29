/*
 * Turns the program's arguments into a CommandLine, and holds the help text and the printing of a
 * usage error. ParseCommandLine walks the arguments once, looks each option up in kOptions,
 * fetches its value and hands both to Take, which checks the value and stores it. Combinations of
 * options are judged after the walk, so their order does not matter there. An error, or a request
 * for help or the version, ends the parse at once. The outcome is left in line.invocation, with
 * the message in line.error; parsing itself prints nothing.
 */
#include "app/command_line.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "app/report.h"
#include "system/files.h"

// Words of the host: a console and its events on Windows, a terminal and
// signals elsewhere.
#ifdef _WIN32
#define VANTRY_TERMINAL "console"
#else
// Must stay a string literal: kUsage relies on the compiler joining it with the literals on either
// side.
#define VANTRY_TERMINAL "terminal"
#endif

// Written by hand, not built from kOptions: a new or changed option has to be entered here as well
// as in the table and in Take. Backslashes are doubled for the compiler, so \\t shows as \t in the
// help. The platform branches sit between literals of one array, so each branch must leave whole
// lines behind it.
const char kUsage[] =
    "Usage: vantry-update\n"
    "       vantry-update [OPTION]... ARCHIVE...\n"
    "Removes the previous generation's members (*.BRF) from archives (*.BRC)\n"
    "with your archiver, after checking each listing for new members (names\n"
    "containing BRE). Without arguments it is the interactive program: it runs\n"
    "in a " VANTRY_TERMINAL " and asks for one archive at a time.\n"
    "\n"
    "With ARCHIVEs it needs no " VANTRY_TERMINAL ". An ARCHIVE is a file named *.BRC, or a\n"
    "folder meaning every *.BRC directly inside it (any case), in name order.\n"
    "An archive with new members loses its *.BRF members; one without is\n"
    "skipped. For zip and 7-Zip the members' names decide, read from the\n"
    "listing; exactly the old members listed are deleted, by name, and the\n"
    "archive is listed again to see that they and only they are gone.\n"
    "  --archiver WORD        the archiver (else the first word of the second\n"
    "                         field of VANTRY.DEF in the current folder, PKZIP\n"
    "                         without one); it must be found on PATH. As in\n"
    "                         VANTRY.DEF, words after the first (zip -A) are\n"
    "                         its adding switches, unused here and dropped.\n"
    "                         Several, separated by commas (zip,7z): each\n"
    "                         archive goes to the first that reads its format\n"
    "  --list-switch S        its switch that lists an archive\n"
    "  --delete-switch S      its switch that deletes members; without these\n"
    "                         two: zip -sf, -d; 7z, 7za, 7zz, 7zr l, d; PKZIP -v, -d\n"
    "                         (a switch is split at spaces)\n"
    "  -n, --dry-run          list and decide only; report what would be done\n"
    "  -y, --yes              delete also where no new member is seen\n"
    "      --field-rule       for an archiver other than zip and 7-Zip, whose\n"
    "                         listing has no layout known here: take any field\n"
    "                         of its listing holding BRE for a new member and\n"
    "                         have it delete *.BRF (without it such archives\n"
    "                         are skipped)\n"
    "  -b, --backup           keep each archive the run changes as it was, as\n"
    "                         NAME.BRC~, made before the deletion starts\n"
    "      --suffix S         the backup's suffix instead of ~ (no ':', and not\n"
    "                         ending in a dot or a space, which Windows drops)\n"
    "  -r, --recursive        a folder means every *.BRC in it and below, in\n"
    "                         byte order of the paths\n"
    "      --files-from FILE  also the archives named in FILE (- for standard\n"
    "                         input), one path a line\n"
#ifdef _WIN32
    "                         (UTF-8, or UTF-16 with its byte order mark)\n"
    "  -0, --null             paths in FILE end in NUL\n"
#else
    "  -0, --null             paths in FILE end in NUL, as find -print0 writes\n"
#endif
    "      --from-report FILE also the archives of a report this program wrote\n"
    "                         (its tab-separated form), paths exactly as named\n"
    "      --only-failed      of that report only the failed lines\n"
    "      --json             the report as JSON, one object a line (below)\n"
    "      --restore          undo a --backup run: put each backup (NAME.BRC~,\n"
    "                         --suffix) back as its archive, where the archive\n"
    "                         is as that run left it; no archiver is run\n"
    "  -j, --jobs N           up to N archives at once (default 1)\n"
    "  -q, --quiet            keep the archivers' messages off standard error\n"
    "  -h, --help             print this text and exit\n"
    "  -V, --version          print the version and exit\n"
    "Short options may be given together (-ny); a value follows the option as\n"
    "the next argument or after = (--jobs=4, -j4); -- ends the options.\n"
    "\n"
    "Report on standard output, one line per archive, fields separated by tabs:\n"
    "  PATH  OUTCOME  DETAIL\n"
    "OUTCOME is deleted, would-delete (--dry-run), skipped, failed or\n"
    "interrupted (restored for --restore). failed: the path is missing, no\n"
    "*.BRC file or an empty folder; the archiver could not be run or its\n"
    "exit status was not 0\n"
    "(DETAIL ends with its last words); the listing after the deletion shows\n"
    "old members left or other members gone; or the archive's name holds a\n"
#ifdef _WIN32
    "* or ? that the archiver could expand. In PATH and DETAIL, tabs, line\n"
    "ends and other control characters are escaped (\\t \\n \\r \\xHH); a\n"
    "backslash is as it is. Then one summary line with an empty PATH:\n"
#else
    "* or ? that the archiver could expand. In PATH and DETAIL, backslashes,\n"
    "tabs, line ends and other control characters are escaped (\\\\ \\t \\n \\r\n"
    "\\xHH). Then one summary line with an empty PATH:\n"
#endif
    "  <TAB>summary<TAB>3 archives: 1 deleted, 0 would-delete, 1 skipped, 1 failed\n"
    "With --json each line is an object with path, outcome, detail and the\n"
    "figures members_before, members_after, bytes_before, bytes_after (null\n"
    "where not known), then one with \"summary\": true, the counts and\n"
    "bytes_saved. Bytes of a path that are no UTF-8 are \\udc80-\\udcff.\n"
    "An archive that another run or job is working on is skipped (busy). The\n"
    "archivers' own messages go to standard error, each line after the\n"
    "archive's path when more than one is named, and so does a progress line\n"
    "when it is a " VANTRY_TERMINAL ". Exit status: 0 when no archive failed, 1 when\n"
    "any did or the report could not be written (no archive is started after\n"
    "that), 2 for a usage error (nothing is run then): a bad option, an\n"
#ifdef _WIN32
    "archiver not found, a VANTRY.DEF that is refused. Ctrl+C, Ctrl+Break or\n"
    "closing the console stop the archiver at work (it has the Ctrl+C too, and\n"
    "is ended 2 s later), start no further archive, and end the program after\n"
    "the summary with status 130, 149 or 129.\n"
#else
    "archiver not found, a VANTRY.DEF that is refused. Ctrl+C, SIGTERM or\n"
    "SIGHUP stop the archiver at work, start no further archive, and end the\n"
    "program by that signal after the summary.\n"
#endif
    "\n"
#ifdef _WIN32
    "The program starts the archiver itself, in its console, with no input,\n"
    "its arguments quoted for it (a .bat or .cmd archiver through\n"
    "cmd.exe /D /V:OFF /C, every word quoted): no shell sees a name, a switch\n"
    "or VANTRY.DEF. See vantry-update.txt.\n";
#else
    "The program starts the archiver itself, on its own, with no terminal and\n"
    "no input, its arguments as they are: no shell sees a name, a switch or\n"
    "VANTRY.DEF. See vantry-update(1).\n";
#endif
#undef VANTRY_TERMINAL

namespace {

// The options, long and short; a value is the next argument, or follows
// "=" (long) or the letter itself (short).
struct Option {
  // Without the leading dashes, as ParseCommandLine cuts them off before the lookup.
  const char* name;
  // The number 0, not the character '0', which is the letter of --null.
  char letter;  // 0: none
  // Decides how the text after the option is read: with false, "--yes=1" is an error and the
  // character after a short option is the next option; with true, the rest of the argument or the
  // next argument is the value.
  bool takes_value;
};

// Names and letters must be unique, since the lookups return the first match. An entry also needs
// its line in Take: a name that Take does not know is accepted there without effect and without an
// error.
constexpr Option kOptions[] = {
    {"archiver", 0, true},      {"list-switch", 0, true}, {"delete-switch", 0, true},
    {"dry-run", 'n', false},    {"yes", 'y', false},      {"jobs", 'j', true},
    {"files-from", 0, true},    {"null", '0', false},     {"recursive", 'r', false},
    {"quiet", 'q', false},      {"backup", 'b', false},   {"suffix", 0, true},
    {"help", 'h', false},       {"version", 'V', false},  {"json", 0, false},
    {"from-report", 0, true},   {"only-failed", 0, false}, {"restore", 0, false},
    {"field-rule", 0, false},
};

// Take turns away values longer than four characters before it compares with this limit, so a
// limit above 9999 needs that length raised too.
constexpr int kMostJobs = 1024;

// Whole names only: "dry" does not find "dry-run". The pointer leads into the constant table, so
// the caller may keep it and has nothing to free; null means unknown.
const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

const Option* FindLetter(char letter) {
  for (const Option& option : kOptions) {
    // The test for 0 keeps a NUL character from matching the first entry that has no letter.
    if (option.letter != 0 && letter == option.letter) return &option;
  }
  return nullptr;
}

// Takes one option into line; "" or what is wrong with it.
std::string Take(const Option& option, const std::string& value, CommandLine& line) {
  BatchOptions& options = line.options;
  const std::string_view name = option.name;
  // The names differ, so one call sets one field. Flags are only switched on, and repeating them
  // changes nothing; for an option with a value the last one given wins. On an error the field
  // keeps what it had.
  if (name == "help") line.invocation = Invocation::kHelp;
  if (name == "version") line.invocation = Invocation::kVersion;
  if (name == "dry-run") options.dry_run = true;
  if (name == "yes") options.yes = true;
  if (name == "field-rule") options.field_rule = true;
  if (name == "null") options.null_separated = true;
  if (name == "recursive") options.recursive = true;
  if (name == "quiet") options.quiet = true;
  if (name == "backup") options.backup = true;
  if (name == "json") options.json = true;
  if (name == "only-failed") options.only_failed = true;
  if (name == "restore") options.restore = true;
  if (name == "from-report") {
    // An empty value would still count as given in the checks at the end of ParseCommandLine, and
    // the run would start with no report to read.
    if (value.empty()) return "an empty --from-report";
    options.from_report = value;
  }
  // Empty is allowed here, unlike for the archiver: "--delete-switch=" is a switch given as empty,
  // and MakeJob then uses no known one in its place.
  if (name == "list-switch") options.list_switch = value;
  if (name == "delete-switch") options.delete_switch = value;
  if (name == "archiver") {
    // MakeJob takes an empty archiver as not given and falls back to the one from the settings, so
    // "--archiver=" would quietly run another archiver than the user meant to name.
    if (value.empty()) return "an empty --archiver";
    options.archiver = value;
  }
  if (name == "files-from") {
    if (value.empty()) return "an empty --files-from";
    options.files_from = value;
  }
  // The test for an empty value has to come first, as value.back() further down is undefined on an
  // empty string. For example "~" and ".old" pass, while "a/b", "x:y" and ".old." are refused.
  if (name == "suffix") {
    // The backup would be the archive itself, or in another folder.
    if (value.empty() || value.find_first_of("/\\") != std::string::npos)
      return "a --suffix must be a name's end, not '" + value + "'";
    // Windows drops a name's trailing dots and spaces (BOOK.BRC. is
    // BOOK.BRC) and reads a colon as a stream of the file (BOOK.BRC::$DATA
    // is its content): such a backup would be the archive. Refused here
    // too, for the archives on a shared Windows volume.
    if (value.find(':') != std::string::npos || value.back() == '.' || value.back() == ' ')
      return "a --suffix may not hold ':' nor end in a dot or a space, as Windows would read "
             "the backup as the archive itself: not '" + value + "'";
    options.suffix = value;
  }
  if (name == "jobs") {
    int jobs = 0;
    bool number = !value.empty() && value.size() <= 4;
    for (char c : value) {
      number = number && c >= '0' && c <= '9';
      jobs = jobs * 10 + (c - '0');
    }
    if (!number || jobs < 1 || jobs > kMostJobs)
      return "--jobs takes a number from 1 to " + std::to_string(kMostJobs) + ", not '" + value +
             "'";
    // Leading zeros are accepted within the four characters: "0012" gives 12. "0" and "1025"
    // consist of digits but fall outside the range and do not get here.
    options.jobs = jobs;
  }
  // The caller takes an empty string as success, so a refusal above must return some text.
  return "";
}

}  // namespace

// The error may quote an argument just as the user typed it, so it goes through Utf8FromName and
// Escaped; the fixed text and its line ends are added outside that. Nothing exits here: the 2 is
// the status the help promises for a usage error, and the caller has to pass it on.
int UsageError(const std::string& error) {
  WriteText(stderr, "vantry-update: " + Escaped(Utf8FromName(error)) +
                        "\nTry 'vantry-update --help' for more information.\n");
  return 2;
}

// Expects the arguments without the program's name, which would otherwise be taken for an archive
// and keep the list from being empty. With no arguments the CommandLine goes back with its
// defaults; otherwise it starts as a batch and may change to help, version or usage error.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.empty()) return line;
  line.invocation = Invocation::kBatch;
  // Refers into line, so what is stored through it is part of the result.
  BatchOptions& options = line.options;
  // Returns a copy of line, so callers can write "return usage(...)". The options read before the
  // error stay in it; invocation has to be looked at before they are used.
  auto usage = [&line](std::string error) {
    line.invocation = Invocation::kUsageError;
    line.error = std::move(error);
    return line;
  };
  auto answered = [&line] {
    return line.invocation == Invocation::kHelp || line.invocation == Invocation::kVersion;
  };
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" and an empty argument count as archive names; the empty one is refused after the
    // loop. Once "--" has been seen, a name such as -OLD.BRC is taken as it is.
    if (options_end || argument == "-" || !argument.starts_with('-')) {
      options.archives.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      // The second argument of substr is a length, counted from behind the dashes: in "--jobs=4"
      // the "=" is at 6, so 4 characters give "jobs". Without "=", npos takes the rest.
      const std::string name = argument.substr(2, equals == std::string::npos ? equals : equals - 2);
      const Option* option = FindOption(name);
      if (option == nullptr) return usage("unknown option '" + argument + "'");
      std::string value;
      if (!option->takes_value) {
        if (equals != std::string::npos)
          return usage("option '--" + name + "' takes no value");
      } else if (equals != std::string::npos) {
        // Cut at the first "=", so later ones belong to the value: "--archiver=a=b" gives "a=b".
        // Nothing behind the "=" gives an empty value, and Take decides whether that will do.
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        // Takes the next argument whatever it looks like, and steps over it: in "--suffix -n" the
        // value is "-n", and no dry run is set.
        value = arguments[++i];
      } else {
        return usage("option '--" + name + "' needs a value");
      }
      if (std::string error = Take(*option, value, line); !error.empty()) return usage(error);
      // Asked straight after Take, so that nothing later can spoil the answer: "--help --bogus"
      // prints the help, while "--bogus --help" is a usage error. Leaving here also skips the
      // demand for an archive below.
      if (answered()) return line;
      continue;
    }
    // Short options, any number in one argument ("-ny"); one that takes a
    // value takes the rest of the argument, else the next one ("-j4", "-j 4").
    for (std::size_t at = 1; at < argument.size(); ++at) {
      const Option* option = FindLetter(argument[at]);
      if (option == nullptr)
        return usage("unknown option '-" + std::string(1, argument[at]) + "'");
      std::string value;
      if (option->takes_value) {
        // The rest is taken as it stands, with no "=" removed: "-nj4" is a dry run with 4 jobs,
        // but "-j=4" hands "=4" to Take, which refuses it.
        if (at + 1 < argument.size()) {
          value = argument.substr(at + 1);
        } else if (i + 1 < arguments.size()) {
          value = arguments[++i];
        } else {
          return usage("option '-" + std::string(1, option->letter) + "' needs a value");
        }
        // The value has used up the argument, so this ends the inner loop; otherwise the 4 of
        // "-j4" would be looked up as an option. The reference still means the argument holding
        // the option, even when the value came from the next one.
        at = argument.size();
      }
      if (std::string error = Take(*option, value, line); !error.empty()) return usage(error);
      if (answered()) return line;
    }
  }
  // From here on the options are judged together. Doing it after the loop lets "--only-failed"
  // stand before its "--from-report", and the first rule broken is the one reported.
  if (options.archives.empty() && !options.files_from && !options.from_report)
    return usage("no archive named");
  if (options.only_failed && !options.from_report)
    return usage("--only-failed picks lines of a report: give --from-report FILE");
  // Standard input can be read through once, so the two lists could not both come from it. One "-"
  // beside a file name is fine.
  if (options.files_from && options.from_report && *options.files_from == "-" &&
      *options.from_report == "-")
    return usage("--files-from and --from-report cannot both read standard input");
  if (options.restore && options.dry_run)
    return usage("--restore changes no archive but by its backup: it takes no --dry-run");
  // Catches arguments such as "" from an unset shell variable in quotes. It covers the names on
  // the command line; those listed in a file or a report are not read here.
  for (const std::string& archive : options.archives) {
    if (archive.empty()) return usage("an empty archive name");
  }
  // Only the wording has been checked: no path has been opened or looked up, so a missing archive
  // or list file is still possible.
  return line;
}
