// Prints the recording archivers' log for the end-to-end tests: one line
// per run, each argument in [ ].
//
//   recorded-runs LOG
#include <iostream>

#include "recorded_runs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: recorded-runs LOG\n";
    return 2;
  }
  for (const RecordedRun& run : ReadRecordedRuns(argv[1])) {
    const char* gap = "";
    for (const std::string& argument : run) {
      std::cout << gap << '[' << argument << ']';
      gap = " ";
    }
    std::cout << '\n';
  }
  return 0;
}
