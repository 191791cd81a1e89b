#pragma once
// How kestrel finds chipburn. On the original platform the programmer's installer wrote
// its folder under the current user's "Software\Veltrona\Chipburn"; here chipburn writes
// it into its own per-user store (platform::Registry "chipburn", where its other keys
// live) whenever it starts, and `cmake --install` does it for the installed tree. kestrel
// reads the key from that store.
#include <string>

namespace platform {

class Registry;

// The store that holds chipburn's keys, and the key whose default value is its program
// folder with a trailing separator.
inline constexpr const char* kProgrammerStore = "chipburn";
inline constexpr const char* kProgrammerFolderKey = "Software\\Veltrona\\Chipburn";

// Records `folder` (made to end with "/") as the programmer's folder; writes nothing when
// the store holds it already. False when the store could not be written.
bool RecordProgrammerFolder(Registry& store, const std::string& folder);

}  // namespace platform
