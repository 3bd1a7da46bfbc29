// What putting a backup back needs of the host: a file's facts as the
// file system keeps them, a backup's mark that the run is done with it,
// and the rename that puts it in place.
#pragma once

#include <string>

struct FileFacts {
  bool found = false;
  bool regular = false;
  bool link = false;         // a symbolic link (or a Windows reparse point)
  long long size = -1;       // bytes
  long long written = -1;    // last change of the bytes, ns; -1: not known
  long long marked = -1;     // last access, ns, where MarkBackup records; -1: not known
};

// The facts of the file a host path names; follow: of the file a link
// points to, else of the link itself.
FileFacts FactsOf(const std::string& path, bool follow);

// Marks a backup once its archive is as the run leaves it: the backup's
// access time becomes the archive's modification time, exactly, as the
// record that --restore compares. Its bytes and modification time are
// kept; a link is not followed. Returns 0 or the error number.
int MarkBackup(const std::string& backup, const std::string& archive);

// Renames backup over path, in one step, replacing the name path (a link
// there is replaced, never written through). Returns 0 or the error number.
int PutBack(const std::string& backup, const std::string& path);
