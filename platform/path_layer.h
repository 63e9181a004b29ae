// The path layer under the file operations: Windows-style paths ("\" separators, any letter
// case) resolved against the real folders through a cached index of each folder's names.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The name with ASCII and full-width Latin letters folded to upper case (the case Windows
// compares in); every other byte is kept.
std::string FoldNameCase(std::string_view name);
// Listing order: the folded names compared bytewise, ties broken by the plain bytes.
bool NameLessForListing(std::string_view a, std::string_view b);
// True when `name` matches `pattern` ("*" any run, "?" one character; case-folded as above).
// "*.*" matches every name, as on Windows.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// "\" turned into "/", joined to the executable folder when relative, "." and ".." folded
// lexically; no case resolution. A trailing separator is kept.
std::string NormalizePath(std::string_view path);
// Splits a normalized absolute path into its folder (no trailing "/", "/" for the root) and
// its last component.
void SplitFolder(const std::string& path, std::string* folder, std::string* name);

// True when `path` is `folder` itself or lies below it (both absolute and normalized; a trailing
// "/" on either does not matter).
bool FolderHolds(std::string_view folder, std::string_view path);

// Forgets the cached index of `folder` (an absolute, normalized folder path); the file
// helpers call it whenever this process creates, renames or deletes an entry there.
void InvalidateFolderIndex(const std::string& folder);
// Forgets every cached folder at or below `folder`.
void InvalidateFolderTree(const std::string& folder);

// Walks an absolute, normalized path down through open folders, each component matched as
// ResolvePath matches it, so that the walk costs one lookup a component however deep the path
// is. `*resolved` is the path as on disk, kept as given from the first miss; with `make`, each
// missing component is made as a folder (named as given) and the walk goes on into it, and
// `*madeFrom` is the length of the part that existed (npos when nothing was made). True when
// every component exists afterwards (and is a folder, with `make`). No cached listing is dropped.
bool WalkPath(const std::string& normalized, bool make, std::string* resolved, size_t* madeFrom);

// Writes all `size` bytes to the descriptor, going on after interruptions; false on an error.
bool WriteAll(int fd, const void* data, size_t size);

// The target of a symbolic link, however long; "" when `path` is not a readable link.
std::string ReadSymbolicLink(const std::string& path);

// The no-replace rename used where the file system refuses RENAME_NOREPLACE: link() and
// unlink(), which never replace either (paths as on disk; no resolution, no cache update).
bool RenameNoReplaceByLink(const std::string& from, const std::string& to);

}  // namespace platform
