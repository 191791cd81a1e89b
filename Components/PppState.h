#pragma once
// Symbol state of the preprocessor: the stack of define tables, the option set and the
// folders where include files are looked for.
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "PCharUtils.h"

// Every failure of the preprocessor derives from this; its message is the text the
// compiler shows.
class EPppError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Failures of the symbol state (stack underflow).
class EPppState : public EPppError {
 public:
  using EPppError::EPppError;
};

// Option bits of the state.
enum : int {
  pppProcessIncludes = 1,  // handle include directives
  pppProcessDefines = 2,   // handle define, undef and the conditional directives
  pppStripComments = 4,    // replace comments by blanks
};

class TPppState {
 public:
  virtual ~TPppState() = default;

  virtual int Options() const = 0;
  virtual void SetOptions(int options) = 0;
  // Puts a new, empty define table on top of the stack.
  virtual void PushScope() = 0;
  // Frees the top define table; throws EPppState when only one is left.
  virtual void PopScope() = 0;
  virtual bool IsDefined(const std::string& name) const = 0;
  virtual void Define(const std::string& name) = 0;
  virtual void Undef(const std::string& name) = 0;
  // Full path of the include file `fileName`, or "" when there is none. A relative name
  // is looked up in `includingFolder` first (the folder of the file that holds the
  // directive; empty when the text came from no file), then in the include folders in
  // their order. Never relative to the process's current folder.
  virtual std::string FindInclude(const std::string& fileName, const std::string& includingFolder) const = 0;
};

class TSimplePppState : public TPppState {
 public:
  // A define table maps a symbol, compared without regard to case, to 1 (defined) or
  // 0 (explicitly undefined).
  using TDefineTable = std::unordered_map<std::string, int, PCharUtils::CaseInsensitiveHash,
                                          PCharUtils::CaseInsensitiveEqual>;

  explicit TSimplePppState(std::size_t tableSize);

  int Options() const override { return FOptions; }
  void SetOptions(int options) override { FOptions = options; }
  void PushScope() override;
  void PopScope() override;
  bool IsDefined(const std::string& name) const override;
  void Define(const std::string& name) override;
  void Undef(const std::string& name) override;
  std::string FindInclude(const std::string& fileName, const std::string& includingFolder) const override;

  // Folders searched for include files, in order ("\" reads as "/").
  std::vector<std::string> IncludeFolders;

  std::size_t ScopeCount() const { return FDefines.size(); }

 private:
  std::vector<std::unique_ptr<TDefineTable>> FDefines;
  int FOptions = 0;
  std::size_t FTableSize;
};
