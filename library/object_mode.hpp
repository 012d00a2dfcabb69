#pragma once

#include <filesystem>
#include <string_view>

#include "library/file_ops.hpp"

namespace tessovar::library {

// Stored objects are shared by every runtime folder that links to them, so none may be written
// through one: each object is read-only for everyone, and also executable when its content is a
// program for this system, since a hard link has one mode for all its names. A game can still
// create files and replace its own by rename in its runtime folder.

// Whether content starting with `head` is a program this system starts directly: an ELF binary
// ("\x7F" "ELF") or a script naming its interpreter ("#!").
bool starts_a_program(std::string_view head);

// Gives an object its mode: read-only, executable when it starts like a program.
Done seal_object(const std::filesystem::path& object);

// Whether the permission bits let nobody write the entry (a sealed object).
bool is_read_only(std::filesystem::perms perms);

}  // namespace tessovar::library
