#include "app/settings.h"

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
  ReadField(kSettingsField1);
  ArchiveCommand = ReadField(kSettingsArchiveCommand);
  ReadField(kSettingsField3);
  ReadField(kSettingsField4);
  ReadField(kSettingsField5);
  CloseFile();
}
