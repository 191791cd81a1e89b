/*
 * Records a folder in the registry store, adding the trailing separator before the comparison so
 * that "/opt/x" matches a stored "/opt/x/".
 */
#include "ProgrammerKey.h"

#include "Paths.h"
#include "Registry.h"

namespace platform {

bool RecordProgrammerFolder(Registry& store, const std::string& folder) {
  if (folder.empty()) return false;
  const std::string value = IncludeTrailingSeparator(folder);
  if (store.ReadString(kProgrammerFolderKey, "", "") == value) return true;
  return store.WriteString(kProgrammerFolderKey, "", value);
}

}  // namespace platform
