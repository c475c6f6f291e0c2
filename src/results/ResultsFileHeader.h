#pragma once
// What a results file's header says about when it was saved.

#include <string>

// The text after "File Creat Date:" in the header of a results file (UTF-8
// name), or "" when the file has no such line before its records.
std::string ResultsFileSavedAt(const std::string& fileName);
