#pragma once
// Writing a whole file so that a failure never leaves half of it behind: the bytes go to a
// new file beside the target, under a short name nobody can guess (the start of the target's
// name, ".tmp-" and a random suffix, so any name the folder can hold can be written), created
// exclusively and never through a link; it is written, synced and checked, then renamed over
// the target. Any failure leaves the old file as it was and is reported.
//
// A target that is a symbolic link is replaced by the new file (the file the link names is
// left alone), so a link laid in a project folder cannot steer a write outside it. Files the
// user keeps as links on purpose (their own settings) may ask for the write to go through
// the link instead. A rewrite keeps the permissions of the file it replaces; a new file gets
// 0666 less the user's umask.
#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class LinkHandling {
  ReplaceLink,   // the name is replaced; a link there becomes the new regular file
  WriteThrough,  // the file a link names (the user's own) is replaced
};

// Writes the pieces it is given; false when a write failed (the producer should stop).
using WriteSink = std::function<bool(std::string_view)>;

// Replaces `path` with exactly `bytes`. False when anything failed; the previous file, if
// any, is then as it was, and `errorNumber` (when given) holds the system's error number.
bool ReplaceFileContents(const std::string& path, const std::string& bytes, int* errorNumber = nullptr,
                         LinkHandling links = LinkHandling::ReplaceLink);

// The same for a file laid out in pieces: `produce` writes them through the sink and answers
// false to give up (a failed sink write, or its own failure: errorNumber is then EIO unless a
// write failed).
bool ReplaceFileWith(const std::string& path, const std::function<bool(const WriteSink&)>& produce,
                     int* errorNumber = nullptr, LinkHandling links = LinkHandling::ReplaceLink);

// "Cannot write \"<path>\": <the system's reason>." for a failure of the above.
std::string WriteFailureText(const std::string& path, int errorNumber);

}  // namespace platform
