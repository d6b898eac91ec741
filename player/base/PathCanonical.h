// Canonical paths for containment tests: before a path is compared with a
// root it is percent-decoded, its "." and ".." segments are resolved and,
// for files that exist, links are resolved (realpath); the test then holds
// only on a "/" boundary, so that "/app" does not admit "/app-evil/x" and
// "/app/../../x" does not count as inside "/app".
#pragma once

#include "player/base/ZarvelString.h"

namespace tuvo {

// How canonicalPath treats the text.
enum class PathDecode { None, Percent };

// The absolute path with "." and ".." resolved textually (and links through
// realpath when the path exists); false for a relative path or one whose
// ".." climbs above "/".
bool canonicalPath(const char* path, PathDecode decode, ZarvelString& out);
// A path relative to a root: "." and ".." resolved; false when a ".." leaves
// the root or the text holds a NUL (an escaped one included).
bool canonicalRelativePath(const char* relative, PathDecode decode, ZarvelString& out);
// Both canonical; true when path equals root or lies below it.
bool pathIsWithinRoot(const char* path, const char* root, PathDecode decode);
// The part of path below root (without the leading "/"), when it lies
// within it.
bool pathBelowRoot(const char* path, const char* root, PathDecode decode, ZarvelString& relative);

}  // namespace tuvo
