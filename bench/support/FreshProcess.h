#pragma once
// Measurements made in a process started afresh (this program executed again), so that its peak
// memory since launch holds nothing of the benchmark's own preparations. The benchmark registers
// a child entry by name; main() runs the one asked for before anything else.

#include <optional>
#include <string>

// What a child entry gets: the arguments given to runFreshProcess, and the descriptor its result
// goes to.
using FreshProcessEntry = void (*)(const std::string& arguments, int resultFd);

// Registers entry under name (at static initialisation); answers true.
bool registerFreshProcessEntry(const char* name, FreshProcessEntry entry);

// Runs this program again as the entry name with arguments, and answers the bytes it wrote to its
// result descriptor (empty when it failed).
std::string runFreshProcess(const std::string& name, const std::string& arguments);

// In main(): when this process was started as an entry, runs it and answers the exit code.
std::optional<int> runFreshProcessEntryIfAsked();
