// The line on standard error after an error report: the number's meaning
// in words, and what the program was doing or which file or folder it was.
#pragma once

#include <string>

#include "fault/fault.h"

// Reads an environment variable, as std::getenv does; nullptr when unset.
using Environment = const char* (*)(const char* name);

// The process's own environment.
const char* ProcessEnvironment(const char* name);

// "vantry-update: error 62: VANTRY.DEF has fewer than five fields", with no
// line end. The environment tells whether a folder or an interpreter came
// from TMPDIR or COMSPEC.
std::string FaultInWords(const Fault& fault, Environment environment = &ProcessEnvironment);

// The same without the program's name: "error 62: VANTRY.DEF has fewer than
// five fields", as a batch report's detail says it.
std::string FaultSaid(const Fault& fault, Environment environment = &ProcessEnvironment);
