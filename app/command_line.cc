#include "app/command_line.h"

#include <cstdio>
#include <utility>

#include "system/files.h"

const char kUsage[] =
    "Usage: vantry-update\n"
    "       vantry-update [OPTION]... ARCHIVE...\n"
    "Removes the previous generation's members (*.BRF) from archives (*.BRC)\n"
    "with your archiver, after checking each listing for new members (names\n"
    "containing BRE). Without arguments it is the interactive program: it runs\n"
    "in a terminal and asks for one archive at a time.\n"
    "\n"
    "With ARCHIVEs it needs no terminal. An ARCHIVE is a file, or a folder\n"
    "meaning every *.BRC directly inside it (any case), in name order. An\n"
    "archive with new members loses its *.BRF members; one without is skipped.\n"
    "  --archiver WORD        the archiver (else the first word of the second\n"
    "                         field of VANTRY.DEF in the current folder, PKZIP\n"
    "                         without one)\n"
    "  --list-switch S        its switch that lists an archive\n"
    "  --delete-switch S      its switch that deletes members; without these\n"
    "                         two: zip -sf, -d; 7z, 7za, 7zz, 7zr l, d; PKZIP -v, -d\n"
    "  --dry-run              list and scan only; never delete\n"
    "  --yes                  delete also where no new member is seen\n"
    "  --help, --version      print this text or the version, and exit\n"
    "\n"
    "Report on standard output, one line per archive, fields separated by tabs:\n"
    "  PATH  OUTCOME  DETAIL\n"
    "OUTCOME is deleted, would-delete (--dry-run), skipped, failed (the\n"
    "archiver's exit status was not 0, or it could not be run) or interrupted;\n"
    "in PATH and DETAIL, backslashes, tabs, line ends and other control\n"
    "characters are escaped (\\\\ \\t \\n \\r \\xHH). Then one summary line with\n"
    "an empty PATH:\n"
    "  <TAB>summary<TAB>3 archives: 1 deleted, 0 would-delete, 1 skipped, 1 failed\n"
    "The archivers' own messages go to standard error, and so does a progress\n"
    "line when it is a terminal. Exit status: 0 when no archive failed, 1 when\n"
    "any did, 2 for a usage error (nothing is run then). Ctrl+C, SIGTERM or\n"
    "SIGHUP stop the archiver at work, start no further archive, and end the\n"
    "program by that signal after the summary.\n"
    "\n"
#ifdef _WIN32
    "Commands run through %COMSPEC%. See vantry-update.txt.\n";
#else
    "Commands run through $COMSPEC, else /bin/sh. See vantry-update(1).\n";
#endif

int UsageError(const std::string& error) {
  WriteText(stderr, Utf8FromName("vantry-update: " + error +
                                 "\nTry 'vantry-update --help' for more information.\n"));
  return 2;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.empty()) return line;
  line.invocation = Invocation::kBatch;
  BatchOptions& options = line.options;
  auto usage = [&line](std::string error) {
    line.invocation = Invocation::kUsageError;
    line.error = std::move(error);
    return line;
  };
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_end || argument == "-" || !argument.starts_with('-')) {
      options.archives.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
    } else if (argument == "--help") {
      line.invocation = Invocation::kHelp;
      return line;
    } else if (argument == "--version") {
      line.invocation = Invocation::kVersion;
      return line;
    } else if (argument == "--dry-run") {
      options.dry_run = true;
    } else if (argument == "--yes") {
      options.yes = true;
    } else {
      const std::size_t equals = argument.find('=');
      const std::string name = argument.substr(0, equals);
      std::string* target = nullptr;
      if (name == "--archiver") {
        target = &options.archiver;
      } else if (name == "--list-switch") {
        target = &options.list_switch.emplace();
      } else if (name == "--delete-switch") {
        target = &options.delete_switch.emplace();
      } else {
        return usage("unknown option '" + argument + "'");
      }
      if (equals != std::string::npos) {
        *target = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        *target = arguments[++i];
      } else {
        return usage("option '" + name + "' needs a value");
      }
      if (name == "--archiver" && target->empty()) return usage("an empty --archiver");
    }
  }
  if (options.archives.empty()) return usage("no archive named");
  for (const std::string& archive : options.archives) {
    if (archive.empty()) return usage("an empty archive name");
  }
  return line;
}

