/*
 * Takes the archive command from the second settings field, or a built-in default when the file is
 * not found.
 */
#include "app/settings.h"

#include "fault/fault.h"
#include "fault/places.h"
#include "system/fields.h"
#include "system/files.h"

std::string ArchiveCommand;

void LoadSettings() {
  if (FindFirstFile("VANTRY.DEF").empty()) {
    ArchiveCommand = "PKZIP -A";
    return;
  }
  OpenInput("VANTRY.DEF", kSettingsOpen);
  // Its archive command is run as whoever starts the program here.
  if (const std::string why = OpenFileDistrust(); !why.empty()) {
    // Fail throws past the CloseFile below, so the file is closed first.
    CloseFile();
    Fail(kPathFileAccessError, kSettingsTrust, why);
  }
  ReadField(kSettingsField1);
  ArchiveCommand = ReadField(kSettingsArchiveCommand);
  // Read only so that a short file fails; by then ArchiveCommand is already replaced.
  ReadField(kSettingsField3);
  ReadField(kSettingsField4);
  ReadField(kSettingsField5);
  CloseFile();
}
