#include "system/zip_directory.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

ZipDirectory Refused(std::string problem) {
  ZipDirectory directory;
  directory.state = ZipDirectoryState::kRefused;
  directory.problem = std::move(problem);
  return directory;
}

unsigned Get16(const unsigned char* at) { return at[0] | (at[1] << 8u); }
unsigned long Get32(const unsigned char* at) {
  return Get16(at) | (static_cast<unsigned long>(Get16(at + 2)) << 16u);
}

// A Unicode Path field (0x7075) holds a version, the raw name's CRC and a
// name that unzip and 7-Zip use in its place; zip does not. libzip keeps
// it to itself.
bool UnicodePathDiffers(const unsigned char* name, std::size_t name_length,
                        const unsigned char* extra, std::size_t extra_length) {
  for (std::size_t at = 0; at + 4 <= extra_length;) {
    const unsigned id = Get16(extra + at);
    const std::size_t length = Get16(extra + at + 2);
    if (at + 4 + length > extra_length) return true;  // no field list as readers read it
    if (id == 0x7075 &&
        (length < 5 || length - 5 != name_length ||
         std::memcmp(extra + at + 9, name, name_length) != 0))
      return true;
    at += 4 + length;
  }
  return false;
}

bool ReadAt(int fd, unsigned char* into, std::size_t size, off_t at) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, into, size, at);
    if (got <= 0) return false;
    into += got;
    size -= static_cast<std::size_t>(got);
    at += got;
  }
  return true;
}

// The local headers read through one window of the file: an archive of
// many small members holds many of them in each, where a read apiece
// would cost more than libzip's own reading.
class LocalHeaders {
 public:
  explicit LocalHeaders(int fd) : fd_(fd), window_(64 * 1024) {}
  bool Read(unsigned char* into, std::size_t size, off_t at) {
    if (size > window_.size()) return ReadAt(fd_, into, size, at);
    if (at < start_ || at + static_cast<off_t>(size) > start_ + static_cast<off_t>(held_)) {
      held_ = 0;
      start_ = at;
      for (;;) {
        const ssize_t got = ::pread(fd_, window_.data() + held_, window_.size() - held_,
                                    at + static_cast<off_t>(held_));
        if (got <= 0) break;
        held_ += static_cast<std::size_t>(got);
        if (held_ >= size) break;
      }
      if (held_ < size) return false;
    }
    std::memcpy(into, window_.data() + (at - start_), size);
    return true;
  }

 private:
  int fd_;
  std::vector<unsigned char> window_;
  off_t start_ = 0;
  std::size_t held_ = 0;
};

// What libzip does not tell: the stored names' lengths (a name with a NUL
// in it reads shorter as a C string) and where the archive starts. The
// central directory is walked as the end record places it; "" when the
// archive starts at its first byte with a local header (or, empty, its end
// record) and no name holds a NUL. An archive too large for the end
// record's fields (zip64) is left to libzip, but for its start.
std::string RawProblem(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return "it cannot be opened";
  struct Closing {
    int fd;
    ~Closing() { ::close(fd); }
  } closing{fd};
  unsigned char start[4] = {};
  if (!ReadAt(fd, start, 4, 0) || start[0] != 'P' || start[1] != 'K' ||
      !((start[2] == 3 && start[3] == 4) || (start[2] == 5 && start[3] == 6)))
    return "data before the archive, or no zip archive";
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 22) return "no zip archive";
  // The end record: 22 bytes and a comment of up to 65,535.
  const off_t tail_start = end > 22 + 65535 ? end - (22 + 65535) : 0;
  std::vector<unsigned char> tail(static_cast<std::size_t>(end - tail_start));
  if (!ReadAt(fd, tail.data(), tail.size(), tail_start)) return "it cannot be read";
  std::size_t record = tail.size() - 22;
  while (Get32(&tail[record]) != 0x06054B50 ||
         record + 22 + Get16(&tail[record + 20]) != tail.size()) {
    if (record == 0) return "no end record";
    --record;
  }
  const unsigned long count = Get16(&tail[record + 10]);
  const unsigned long size = Get32(&tail[record + 12]);
  const unsigned long offset = Get32(&tail[record + 16]);
  if (count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) return "";
  if (static_cast<unsigned long long>(offset) + size > static_cast<unsigned long long>(end))
    return "its directory lies outside it";
  std::vector<unsigned char> central(size);
  if (!ReadAt(fd, central.data(), size, static_cast<off_t>(offset))) return "it cannot be read";
  std::size_t at = 0;
  unsigned long lowest = 0xFFFFFFFF;
  LocalHeaders headers(fd);
  for (unsigned long i = 0; i < count; ++i) {
    if (at + 46 > central.size() || Get32(&central[at]) != 0x02014B50)
      return "its directory is not sound";
    const std::size_t name_length = Get16(&central[at + 28]);
    const std::size_t rest = name_length + Get16(&central[at + 30]) + Get16(&central[at + 32]);
    if (at + 46 + rest > central.size()) return "its directory is not sound";
    const unsigned long local = Get32(&central[at + 42]);
    lowest = std::min(lowest, local);
    const unsigned char* name = &central[at + 46];
    if (std::memchr(name, 0, name_length) != nullptr) return "a member's name holds a NUL";
    if (UnicodePathDiffers(name, name_length, name + name_length, Get16(&central[at + 30])))
      return "a member's Unicode Path field differs from its name";
    // The local header's own extra fields, which unzip reads on extracting.
    unsigned char header[30];
    if (!headers.Read(header, 30, static_cast<off_t>(local)) || Get32(header) != 0x04034B50)
      return "its directory is not sound";
    std::vector<unsigned char> local_fields(Get16(header + 26) + std::size_t{Get16(header + 28)});
    if (!headers.Read(local_fields.data(), local_fields.size(), static_cast<off_t>(local) + 30))
      return "its directory is not sound";
    if (UnicodePathDiffers(name, name_length, local_fields.data() + Get16(header + 26),
                           Get16(header + 28)))
      return "a member's Unicode Path field differs from its name";
    at += 46 + rest;
  }
  if (count > 0 && lowest != 0) return "data before the archive";
  return "";
}

// libzip, loaded the first time an archive's directory is read: linked in,
// it and the libraries it needs (libcrypto among them) cost every start of
// the program, the interactive one included, about a millisecond.
struct Libzip {
  decltype(&zip_open) open = nullptr;
  decltype(&zip_discard) discard = nullptr;
  decltype(&zip_error_init_with_code) error_init_with_code = nullptr;
  decltype(&zip_error_strerror) error_strerror = nullptr;
  decltype(&zip_error_fini) error_fini = nullptr;
  decltype(&zip_get_num_entries) get_num_entries = nullptr;
  decltype(&zip_get_name) get_name = nullptr;
  decltype(&zip_stat_init) stat_init = nullptr;
  decltype(&zip_stat_index) stat_index = nullptr;
  std::string problem;  // why it is not there, or ""
};

template <typename Function>
bool Bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

const Libzip& LoadLibzip() {
  static const Libzip loaded = [] {
    Libzip lib;
    void* library = dlopen(VANTRY_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      lib.problem = std::string("libzip cannot be loaded: ") + dlerror();
      return lib;
    }
    const bool bound = Bind(library, "zip_open", lib.open) &&
                       Bind(library, "zip_discard", lib.discard) &&
                       Bind(library, "zip_error_init_with_code", lib.error_init_with_code) &&
                       Bind(library, "zip_error_strerror", lib.error_strerror) &&
                       Bind(library, "zip_error_fini", lib.error_fini) &&
                       Bind(library, "zip_get_num_entries", lib.get_num_entries) &&
                       Bind(library, "zip_get_name", lib.get_name) &&
                       Bind(library, "zip_stat_init", lib.stat_init) &&
                       Bind(library, "zip_stat_index", lib.stat_index);
    if (!bound) lib.problem = "libzip lacks a function it should have";
    return lib;
  }();
  return loaded;
}

struct Closer {
  const Libzip& lib;
  zip_t* archive;
  ~Closer() { lib.discard(archive); }
};

}  // namespace

ZipDirectory ReadZipDirectory(const std::string& path) {
  if (const std::string problem = RawProblem(path); !problem.empty()) return Refused(problem);
  // Without its reader the directory is no witness, and no witness is a
  // question, never a listing trusted alone.
  const Libzip& lib = LoadLibzip();
  if (!lib.problem.empty()) return Refused(lib.problem);
  int error = 0;
  zip_t* archive = lib.open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) {
    zip_error_t said;
    lib.error_init_with_code(&said, error);
    std::string problem = std::string("its directory is not sound: ") + lib.error_strerror(&said);
    lib.error_fini(&said);
    return Refused(problem);
  }
  Closer closer{lib, archive};
  const zip_int64_t count = lib.get_num_entries(archive, 0);
  if (count < 0) return Refused("its directory is not sound");
  ZipDirectory directory;
  directory.state = ZipDirectoryState::kRead;
  for (zip_int64_t i = 0; i < count; ++i) {
    const zip_uint64_t index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    lib.stat_init(&stat);
    const char* raw = lib.get_name(archive, index, ZIP_FL_ENC_RAW);
    if (raw == nullptr || lib.stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0 || (stat.valid & ZIP_STAT_CRC) == 0)
      return Refused("a member that cannot be read in its directory");
    ZipEntry entry;
    entry.name = raw;
    entry.size = stat.size;
    entry.crc = stat.crc;
    for (char c : entry.name) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        return Refused("a member's name holds a control character");
    }
    directory.entries.push_back(std::move(entry));
  }
  std::vector<std::string> names;
  for (const ZipEntry& entry : directory.entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  if (auto twice = std::adjacent_find(names.begin(), names.end()); twice != names.end())
    return Refused("a name twice in its directory: " + *twice);
  return directory;
}
