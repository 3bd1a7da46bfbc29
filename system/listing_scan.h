// The archive listing read in one pass, by the field reader's rules, for
// the fields that hold a key.
#pragma once

#include <string_view>

// Reads every field left in file 1 as
// `while (!AtEndOfFile() && !OnlySpacesLeft()) ReadField(place);` does, with
// the same faults, but in one pass and without building a string per field.
// Each field holding key (in any ASCII case) is passed to test until test
// says yes; the result is whether it did.
bool ScanFields(std::string_view key, bool (*test)(std::string_view field, void* context),
                void* context, int place);
