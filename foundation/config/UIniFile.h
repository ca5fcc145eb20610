#pragma once
// An INI file held in memory: "[Section]" headers and "Name=Value" lines, section and value names
// compared ignoring case (AnsiSameText). Changes reach the disk only through UpdateFile.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roamlens {

class TIniFile {
public:
  // Larger files are not read (they are no configuration of ours).
  static constexpr size_t MaxFileSize = 16u * 1024u * 1024u;

  // Starts empty; Load reads the file.
  explicit TIniFile(std::string fileName);

  const std::string& FileName() const { return FFileName; }
  // (Re)reads the file, dropping unwritten changes; false when it cannot be read (then the contents
  // are empty). A missing file reads as empty.
  bool Load();
  // Writes the contents when they changed, replacing the file whole (a crash leaves the old or
  // the new file, never a mix). True when the file holds the contents afterwards.
  bool UpdateFile();
  bool Modified() const { return FModified; }

  std::optional<std::string> ReadValue(std::string_view section, std::string_view name) const;
  std::string ReadString(std::string_view section, std::string_view name, std::string_view defaultValue) const;
  // Decimal, or hexadecimal after "$" or "0x"; anything else, or a value out of range, gives the default.
  int32_t ReadInteger(std::string_view section, std::string_view name, int32_t defaultValue) const;
  // An integer (non-zero is true) or "true"/"false" in any case; anything else gives the default.
  bool ReadBool(std::string_view section, std::string_view name, bool defaultValue) const;

  // False, changing nothing, for text that would not read back as written: a name that is empty,
  // holds "=" or a line break or starts like a header or comment, a value with a line break, or a
  // section name with "]" or a line break. Surrounding blanks of names and values are not kept.
  bool WriteString(std::string_view section, std::string_view name, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view name, int32_t value);
  bool WriteBool(std::string_view section, std::string_view name, bool value);  // "1" or "0"

  std::vector<std::string> ReadSections() const;
  bool SectionExists(std::string_view section) const;
  void EraseSection(std::string_view section);

private:
  struct TLine {
    std::string Name;  // empty for a comment or any line that is no "Name=Value"
    std::string Text;  // the value, or the whole line as read
  };
  struct TSection {
    std::string Name;
    std::vector<TLine> Lines;
  };

  const TSection* FindSection(std::string_view name) const;
  TSection* FindSection(std::string_view name);

  std::string FFileName;
  // Lines before the first header live in a leading section without a name or header.
  std::vector<TSection> FSections;
  bool FModified = false;
};

}  // namespace roamlens
