/*
 * Loads the archive command, or a default without the file; unused fields are still read so that
 * short files fail.
 */
#include "app/settings.h"

#include "system/fields.h"
#include "system/files.h"

std::string ArchiveCommand;

void LoadSettings() {
  if (FindFirstFile("VANTRY.DEF").empty()) {
    ArchiveCommand = "PKZIP -A";
    return;
  }
  OpenInput("VANTRY.DEF", 301);
  ReadField(302);
  ArchiveCommand = ReadField(303);
  ReadField(304);
  ReadField(305);
  ReadField(306);
  CloseFile();
}
