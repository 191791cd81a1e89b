/*
 * Collects join functions in a list made at first use, so registration works even during static
 * initialisation.
 */
#include "ShellExtensions.h"

#include <vector>

namespace {
std::vector<ShellExtension>& Extensions() {
  static std::vector<ShellExtension> list;
  return list;
}
}  // namespace

void AddShellExtension(ShellExtension extension) {
  // Calling an empty std::function would throw, so none is stored.
  if (extension) Extensions().push_back(std::move(extension));
}

void JoinShellExtensions(IIdeShell& shell) {
  for (const ShellExtension& e : Extensions()) e(shell);
}
