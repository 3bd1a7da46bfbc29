/*
 * Compares a fresh StateOf with an earlier one; if either is unknown, the file counts as changed.
 */
#include "system/shelf.h"

bool ChangedSince(const std::string& path, const FileState& before) {
  const FileState now = StateOf(path);
  return !before.known || !now.known || now.device != before.device || now.inode != before.inode ||
         now.size != before.size || now.modified_ns != before.modified_ns;
}
