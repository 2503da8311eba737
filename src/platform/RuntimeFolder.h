#pragma once
// A folder of this user's for things that live as long as a run (the single-instance socket):
// $XDG_RUNTIME_DIR when it is a folder of this user's that nobody else can enter; otherwise a
// folder of our own in the system temp folder, made 0700 and then checked the same way, so that
// another user cannot put a folder or a socket of theirs where this user looks. nullopt, with
// the reason in *why when given, when no such folder can be had.

#include <filesystem>
#include <optional>
#include <string>

std::optional<std::filesystem::path> privateRuntimeFolder(std::string* why = nullptr);
