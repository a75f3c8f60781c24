// Replacing a file whole: after a crash, a kill or a full disk the file is the old one or the new
// one, never a mixture or a piece. Used by every program that saves (the registry, config.dat, the
// save slots).
//
// The bytes go to a temporary file beside the target, "<path>.tmp.<process id>", which is flushed
// to the disk (fsync) and then renamed over the target; the folder is flushed too, so the rename
// itself survives a power cut. A failure at any step removes the temporary file and leaves the old
// file as it was.
//
// A program killed in the middle of a save leaves its temporary file behind: the next open of the
// file (HostRemoveStaleTemporaries) removes those whose process is gone. Temporary files of a
// program still running are left alone, as it may be about to rename one.
#pragma once
#include <cstddef>
#include <string>

// Writes `size` bytes as the whole new contents of the Linux path `path`. Returns true when the
// new file stands; otherwise false, errno set and `*error` (when given) a sentence that says what
// failed, for the user ("cannot write /x/config.dat: No space left on device").
// Failure injection: "ReplaceFileWrite" fails the write as a full disk would (ENOSPC),
// "ReplaceFileRename" fails the rename as a read-only folder would (EROFS).
bool HostReplaceFile(const std::string& path, const void* data, size_t size, std::string* error = nullptr);

// Removes the temporary files of `path` left by processes that are no longer running.
void HostRemoveStaleTemporaries(const std::string& path);

// The name of this process's temporary file for `path` (tests look for it).
std::string HostTemporaryPath(const std::string& path);
