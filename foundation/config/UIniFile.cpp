/*
 * Keeps an INI file in memory as a list of sections, each holding its lines in file order; section
 * 0 is the unnamed part before the first header. Load parses the file into that list, and the read
 * and write methods search it by name with AnsiSameText. UpdateFile writes the whole list back
 * through a temporary file, but only when a write or erase has marked it modified. Comment and
 * unparsed lines are kept as text so they survive a rewrite.
 */
#include "UIniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "UIntegerText.h"
#include "UText.h"

namespace roamlens {

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

bool TIniFile::Load() {
  // Loading again starts over with only the unnamed section, so earlier unsaved changes are
  // dropped.
  FSections.assign(1, TSection{});
  FModified = false;
  std::ifstream in(FFileName, std::ios::binary);
  if (!in) {
    struct stat st {};
    // A file that does not exist loads as empty and gives true. One that exists but cannot be
    // opened gives false.
    return stat(FFileName.c_str(), &st) != 0 && errno == ENOENT;
  }
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::streamoff>(in.tellg());
  if (size < 0 || static_cast<uint64_t>(size) > MaxFileSize) return false;
  in.seekg(0);
  std::string content(static_cast<size_t>(size), '\0');
  if (!in.read(content.data(), size)) return false;
  // A leading Utf8Bom is removed so it does not become part of the first line.
  if (content.compare(0, Utf8Bom.size(), Utf8Bom) == 0) content.erase(0, Utf8Bom.size());

  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string_view line(content.data() + start, end - start);
    // A trailing carriage return is dropped, so CRLF files parse like LF ones.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;

    const std::string_view trimmed = Trim(line);
    // A header needs a leading '[' and a ']' anywhere after it. The name lies between the '[' and
    // the last ']', trimmed, so "[ Net ] ; x" names Net.
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.find(']') != std::string_view::npos) {
      const std::string_view name = Trim(trimmed.substr(1, trimmed.rfind(']') - 1));
      // Repeated headers each get their own section, and lookups find the first one.
      FSections.push_back(TSection{std::string(name), {}});
      continue;
    }
    const size_t equals = trimmed.find('=');
    // A key line is a non-comment line with '=' and a non-empty name. Name and value are stored
    // trimmed.
    if (!trimmed.empty() && trimmed.front() != ';' && trimmed.front() != '#' && equals != std::string_view::npos &&
        !Trim(trimmed.substr(0, equals)).empty()) {
      FSections.back().Lines.push_back(TLine{std::string(Trim(trimmed.substr(0, equals))), std::string(Trim(trimmed.substr(equals + 1)))});
    } else {
      // Every other line, blanks and comments included, is kept verbatim with an empty Name so
      // UpdateFile writes it back unchanged.
      FSections.back().Lines.push_back(TLine{std::string(), std::string(line)});
    }
  }
  return true;
}

bool TIniFile::UpdateFile() {
  if (!FModified) return true;
  std::string text;
  for (size_t i = 0; i < FSections.size(); ++i) {
    // Section 0 never had a header, so it is written without one.
    if (i > 0) text += "[" + FSections[i].Name + "]\n";
    for (const auto& line : FSections[i].Lines) text += line.Name.empty() ? line.Text + "\n" : line.Name + "=" + line.Text + "\n";
  }
  // Write beside the file, then rename over it, keeping the file's permissions.
  const std::string temporary = FFileName + ".tmp";
  struct stat st {};
  // The existing file's permission bits are reused. A new file asks for 0666, which the umask
  // narrows.
  const mode_t mode = stat(FFileName.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0666;
  ::unlink(temporary.c_str());
  // A stale temporary was removed just before, so O_EXCL fails only on a real conflict.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  // fsync runs before the rename so the renamed file already holds the data.
  const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), FFileName.c_str()) != 0) {
    ::unlink(temporary.c_str());
    // FModified stays set, so a later call tries the write again.
    return false;
  }
  FModified = false;
  return true;
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view name) const {
  // The search starts at 1, so the unnamed part cannot be found by name.
  for (size_t i = 1; i < FSections.size(); ++i)
    if (AnsiSameText(FSections[i].Name, name)) return &FSections[i];
  return nullptr;
}

TIniFile::TSection* TIniFile::FindSection(std::string_view name) {
  // Casting away the const that this call added lets both versions share one search.
  return const_cast<TSection*>(static_cast<const TIniFile*>(this)->FindSection(name));
}

std::optional<std::string> TIniFile::ReadValue(std::string_view section, std::string_view name) const {
  const TSection* found = FindSection(section);
  if (!found) return std::nullopt;
  for (const auto& line : found->Lines)
    if (!line.Name.empty() && AnsiSameText(line.Name, name)) return line.Text;
  return std::nullopt;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view name, std::string_view defaultValue) const {
  auto value = ReadValue(section, name);
  return value ? std::move(*value) : std::string(defaultValue);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view name, int32_t defaultValue) const {
  const auto value = ReadValue(section, name);
  return value ? StrToIntDef(*value, defaultValue) : defaultValue;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view name, bool defaultValue) const {
  const auto value = ReadValue(section, name);
  if (!value) return defaultValue;
  // Accepts "true" or "false" in any case, then any integer, where nonzero means true; "yes" gives
  // defaultValue.
  if (SameTextNoLocale(*value, "true")) return true;
  if (SameTextNoLocale(*value, "false")) return false;
  const auto number = TryStrToInt(*value);
  return number ? *number != 0 : defaultValue;
}

bool TIniFile::WriteString(std::string_view section, std::string_view name, std::string_view value) {
  // Text that would read back as other lines, another name or another section is refused.
  constexpr std::string_view lineBreaks = "\r\n";
  const std::string_view trimmedName = Trim(name);
  // The name's first character is checked after trimming, while '=' and line breaks are searched
  // in the raw name.
  if (trimmedName.empty() || trimmedName.front() == '[' || trimmedName.front() == ';' || trimmedName.front() == '#' ||
      name.find_first_of("=\r\n") != std::string_view::npos || value.find_first_of(lineBreaks) != std::string_view::npos ||
      section.find_first_of("]\r\n") != std::string_view::npos)
    return false;
  TSection* found = FindSection(section);
  if (!found) {
    // A new section is added at the end of the file.
    FSections.push_back(TSection{std::string(section), {}});
    found = &FSections.back();
  }
  // The file is marked modified even when the value is unchanged.
  FModified = true;
  for (auto& line : found->Lines) {
    if (!line.Name.empty() && AnsiSameText(line.Name, name)) {
      line.Text = value;
      return true;
    }
  }
  found->Lines.push_back(TLine{std::string(name), std::string(value)});
  return true;
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view name, int32_t value) {
  return WriteString(section, name, std::to_string(value));
}

bool TIniFile::WriteBool(std::string_view section, std::string_view name, bool value) {
  // Stored as 1 or 0, which ReadBool reads back through its integer path.
  return WriteString(section, name, value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (size_t i = 1; i < FSections.size(); ++i) names.push_back(FSections[i].Name);
  return names;
}

bool TIniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

void TIniFile::EraseSection(std::string_view section) {
  // Removes every section with that name. i stays put after an erase so the section that moved
  // into its place is checked too.
  for (size_t i = 1; i < FSections.size();) {
    if (AnsiSameText(FSections[i].Name, section)) {
      FSections.erase(FSections.begin() + static_cast<ptrdiff_t>(i));
      FModified = true;
    } else {
      ++i;
    }
  }
}

}  // namespace roamlens
