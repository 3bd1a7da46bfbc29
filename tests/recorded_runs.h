// The log the recording archivers of tests/helpers append to: for each run
// the count of its arguments on a line, then each argument ended by a NUL
// byte, so that any byte of an argument comes back as it was.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using RecordedRun = std::vector<std::string>;

// Every run in the log at path, in order; none when there is no log. A run
// cut short (a recorder still writing) ends the list.
inline std::vector<RecordedRun> ReadRecordedRuns(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string data{std::istreambuf_iterator<char>(in), {}};
  std::vector<RecordedRun> runs;
  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t line = data.find('\n', at);
    if (line == std::string::npos || line == at) break;
    std::size_t count = 0;
    for (std::size_t i = at; i < line; ++i) {
      if (data[i] < '0' || data[i] > '9') return runs;
      count = count * 10 + static_cast<std::size_t>(data[i] - '0');
    }
    at = line + 1;
    RecordedRun run;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t end = data.find('\0', at);
      if (end == std::string::npos) return runs;
      run.push_back(data.substr(at, end - at));
      at = end + 1;
    }
    runs.push_back(std::move(run));
  }
  return runs;
}
