#include "system/zip_directory.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>

namespace {

ZipDirectory Refused(std::string problem) {
  ZipDirectory directory;
  directory.state = ZipDirectoryState::kRefused;
  directory.problem = std::move(problem);
  return directory;
}

// An archive starts with its first local header, or for an empty one with
// its end record; anything else before it is data other readers may take
// for members, or for the archive.
bool StartsAsArchive(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  unsigned char start[4] = {};
  const ssize_t got = ::read(fd, start, sizeof start);
  ::close(fd);
  return got == 4 && start[0] == 'P' && start[1] == 'K' &&
         ((start[2] == 3 && start[3] == 4) || (start[2] == 5 && start[3] == 6));
}

// A Unicode Path field holds a version, the raw name's CRC and a name
// that unzip and 7-Zip use in its place; zip does not.
bool UnicodePathDiffers(zip_t* archive, zip_uint64_t index, const char* raw, zip_flags_t where) {
  const zip_int16_t count = zip_file_extra_fields_count_by_id(archive, index, 0x7075, where);
  for (zip_int16_t i = 0; i < count; ++i) {
    zip_uint16_t length = 0;
    const zip_uint8_t* field = zip_file_extra_field_get_by_id(
        archive, index, 0x7075, static_cast<zip_uint16_t>(i), &length, where);
    if (field == nullptr || length < 5) return true;
    const std::string name(reinterpret_cast<const char*>(field) + 5, length - 5u);
    if (name != raw) return true;
  }
  return count < 0;
}

struct Closer {
  zip_t* archive;
  ~Closer() { zip_discard(archive); }
};

}  // namespace

ZipDirectory ReadZipDirectory(const std::string& path) {
  if (!StartsAsArchive(path)) return Refused("data before the archive, or no zip archive");
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) {
    zip_error_t said;
    zip_error_init_with_code(&said, error);
    std::string problem = std::string("its directory is not sound: ") + zip_error_strerror(&said);
    zip_error_fini(&said);
    return Refused(problem);
  }
  Closer closer{archive};
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) return Refused("its directory is not sound");
  ZipDirectory directory;
  directory.state = ZipDirectoryState::kRead;
  for (zip_int64_t i = 0; i < count; ++i) {
    const zip_uint64_t index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    zip_stat_init(&stat);
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (raw == nullptr || zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0)
      return Refused("a member that cannot be read in its directory");
    ZipEntry entry;
    entry.name = raw;
    entry.size = stat.size;
    for (char c : entry.name) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        return Refused("a member's name holds a control character");
    }
    if (UnicodePathDiffers(archive, index, raw, ZIP_FL_CENTRAL) ||
        UnicodePathDiffers(archive, index, raw, ZIP_FL_LOCAL))
      return Refused("a member's Unicode Path field differs from its name: " + entry.name);
    directory.entries.push_back(std::move(entry));
  }
  std::vector<std::string> names;
  for (const ZipEntry& entry : directory.entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  if (auto twice = std::adjacent_find(names.begin(), names.end()); twice != names.end())
    return Refused("a name twice in its directory: " + *twice);
  return directory;
}
