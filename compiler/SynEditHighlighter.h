#pragma once
// GUI-free base of the text scanners that colour the editor (Pascal, C, assembly, Basic).
// A scanner is fed one text at a time (a single editor line, or a whole source) and walks it
// token by token; the state it carries from one line to the next is a small integer (the
// range) that the editor stores per line and sets again before it scans the following line.
// The editor adapters (QsciLexerCustom) only translate between this interface and the
// widget; the compiler's token stream derives from the Pascal scanner.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// "No colour": the attribute leaves the editor's own colour in place.
inline constexpr std::int32_t clNone = 0x1FFFFFFF;

// Font style bits, the same values that colour-scheme files store under "Style".
enum TFontStyle : std::uint8_t {
  fsBold = 1,
  fsItalic = 2,
  fsUnderline = 4,
  fsStrikeOut = 8,
};

// Capabilities a scanner announces to the editor and the options dialog.
enum THighlighterCapability : std::uint32_t {
  hcRegistry = 1,      // its attributes can be stored and loaded
  hcUserSettings = 2,  // it takes the user's colour settings
};

// One display attribute (colours and style) of a scanner, stored in colour-scheme files
// under its name. Every change is reported to the owning scanner.
class TSynHighlighterAttributes {
 public:
  TSynHighlighterAttributes(std::string name, std::uint8_t defaultStyle = 0);
  TSynHighlighterAttributes(const TSynHighlighterAttributes&) = delete;
  TSynHighlighterAttributes& operator=(const TSynHighlighterAttributes&) = delete;

  const std::string& Name() const { return fName; }

  // Colours as 0x00BBGGRR, a system colour (negative), or clNone.
  std::int32_t Background() const { return fBackground; }
  std::int32_t Foreground() const { return fForeground; }
  std::uint8_t Style() const { return fStyle; }
  void SetBackground(std::int32_t colour);
  void SetForeground(std::int32_t colour);
  void SetStyle(std::uint8_t style);

  std::uint8_t DefaultStyle() const { return fDefaultStyle; }
  // Back to no colours and the default style.
  void SetToDefaults();

  // Raised after every change of a colour or the style.
  std::function<void()> OnChange;

 private:
  void Changed();

  std::string fName;
  std::int32_t fBackground = clNone;
  std::int32_t fForeground = clNone;
  std::uint8_t fStyle = 0;
  std::uint8_t fDefaultStyle = 0;
};

class TSynCustomHighlighter {
 public:
  TSynCustomHighlighter() = default;
  TSynCustomHighlighter(const TSynCustomHighlighter&) = delete;
  TSynCustomHighlighter& operator=(const TSynCustomHighlighter&) = delete;
  virtual ~TSynCustomHighlighter() = default;

  // Takes the text to scan (one line, or several lines with their line breaks) and scans
  // its first token at once. The line number is for scanners that want it.
  virtual void SetLine(std::string text, int lineNumber) = 0;
  // Scans the token after the current one.
  virtual void Next() = 0;
  // True once the current token is the end of the text.
  virtual bool GetEol() const = 0;
  // The current token's characters and the offset of its first character.
  virtual std::string GetToken() const = 0;
  virtual int GetTokenPos() const = 0;
  virtual int GetTokenKind() const = 0;
  // Display attribute of the current token; null when it has none (the end).
  virtual TSynHighlighterAttributes* GetTokenAttribute() const = 0;

  // State carried from one line to the next.
  virtual int GetRange() const { return 0; }
  virtual void SetRange(int) {}
  virtual void ResetRange() {}

  // The attribute the editor uses for a general purpose (0 comment, 1 identifier,
  // 2 reserved word, 3 string, 4 space, 5 symbol, ...); null when there is none.
  virtual TSynHighlighterAttributes* GetDefaultAttribute(int index) const = 0;
  // Characters that make up a word for the editor's word handling.
  virtual bool IsIdentChar(unsigned char c) const;

  virtual std::string GetLanguageName() const = 0;
  virtual std::string GetSampleSource() const { return {}; }
  virtual std::uint32_t GetCapabilities() const { return hcRegistry; }
  const std::string& DefaultFilter() const { return fDefaultFilter; }
  void SetDefaultFilter(std::string filter) { fDefaultFilter = std::move(filter); }

  // Attributes in the order they were added.
  int AttrCount() const { return static_cast<int>(fAttributes.size()); }
  TSynHighlighterAttributes* Attribute(int index) const;
  // Case-insensitive lookup by storage name; null when absent.
  TSynHighlighterAttributes* FindAttribute(const std::string& name) const;

  // Listeners told about every change of an attribute (editors repaint). The returned id
  // unhooks the listener again.
  int HookAttrChangeEvent(std::function<void()> listener);
  void UnhookAttrChangeEvent(int id);

 protected:
  // Creates an attribute owned by this scanner and reports its changes to the listeners.
  TSynHighlighterAttributes* AddAttribute(std::string name, std::uint8_t defaultStyle = 0);
  void DefHighlightChange();

  std::string fDefaultFilter;

 private:
  std::vector<std::unique_ptr<TSynHighlighterAttributes>> fAttributes;
  std::vector<std::pair<int, std::function<void()>>> fListeners;
  int fNextListenerId = 1;
};
