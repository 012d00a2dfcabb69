#pragma once

#include <filesystem>

#include "library/file_ops.hpp"

namespace tessovar::library {

// Copies the saves folder `from` into the new folder `to` (which must not exist yet; its parents
// are created) for a backup, and flushes everything it wrote to the disk, so that a rename that
// follows publishes a complete copy even across a power loss.
//
// What a saves folder holds is copied as it is, never through a link:
// - folders and regular files, with their permission bits and times (a world's "world.dat"
//   keeps its last-write time, which the reuse of a backup compares);
// - links as links: the copy holds the same link text and nothing of what it points to, so a
//   link to "/", to "." or to a big folder elsewhere costs a few bytes and cannot loop;
// - nothing else: FIFOs, sockets and devices are skipped without failing. Their content cannot
//   be backed up, and a stray one must not keep the player from starting the game.
// The first failure ends the copy and is returned; what was copied so far stays on disk.
Done copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tessovar::library
