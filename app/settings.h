// The settings file VANTRY.DEF in the current folder.
#pragma once

#include <string>

// The second field of VANTRY.DEF, or "PKZIP -A" when there is no such file.
extern std::string ArchiveCommand;

// Reads VANTRY.DEF (five fields; fewer is error 62) into ArchiveCommand.
// One that another user owns or may write is error 75, the words saying
// why, before any field is read.
void LoadSettings();
