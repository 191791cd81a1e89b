#pragma once
// Writing a whole file so that a failure never leaves half of it behind: the bytes go to a
// temporary file beside the target, which is then renamed over it. A symbolic link is
// written through (the file it names is replaced, not the link), and a rewrite keeps the
// permissions of the file it replaces; a new file gets 0666 less the user's umask.
#include <string>

namespace platform {

// Replaces `path` with exactly `bytes`. False when anything failed; the previous file, if
// any, is then as it was, and `errorNumber` (when given) holds the system's error number.
bool ReplaceFileContents(const std::string& path, const std::string& bytes, int* errorNumber = nullptr);

}  // namespace platform
