/*
 * Implements the registry command-line tool in two steps. ParseRegistryToolOptions turns the
 * arguments into a TRegistryToolOptions and checks the key, the name and the typed value before
 * anything touches the store. RunRegistryTool then opens the store file and carries out exactly
 * one command. Parsing separates options from command words, looks the command up in a fixed table
 * and checks the word count against the arguments that command takes. A set runs inside one store
 * transaction that may create keys. Get, delete and list only read keys that already exist, never
 * create the store file, and each outcome maps to one of RegistryExitCodes.
 */
#include "URegistryTool.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <utility>

#include "UText.h"

namespace roamlens {

namespace {

// Printed unchanged for --help. The command list, integer range, binary format and exit codes it
// states are the ones the parser and RunRegistryTool enforce, so keep them in step when either one
// changes.
const char* const UsageText =
    "Usage: roamlens-registry [--store FILE] <command> [arguments]\n"
    "\n"
    "Reads and changes the settings that the Roamlens service reads from its registry store. Safe\n"
    "while the service runs: every change is one transaction of the store, and the service sees it\n"
    "the next time it reads the value (see below for the values it reads only at start-up).\n"
    "\n"
    "Commands:\n"
    "  get KEY NAME                  print the value NAME of KEY\n"
    "  set KEY NAME VALUE [--type string|integer|binary]\n"
    "                                write the value (default type string), creating missing keys\n"
    "  delete KEY NAME               remove the value NAME of KEY\n"
    "  list KEY                      the sub-keys of KEY and the names and types of its values\n"
    "                                (values are never shown: only get prints one)\n"
    "\n"
    "KEY is written as the service names it, parts separated by backslashes, without a root:\n"
    "Software\\Telvaris\\Drivers\\LPR (quote it in a shell). Keys and value names are matched ignoring\n"
    "letter case. An integer is a whole number from -2147483648 to 4294967295 (decimal, or hex after\n"
    "0x); a binary value is written as hex digits, two for each byte (\"0a1b\").\n"
    "\n"
    "Options:\n"
    "  --store FILE   the store file (default: $ROAMLENS_REGISTRY, else /var/lib/roamlens/registry.db\n"
    "                 as root, else $XDG_STATE_HOME/roamlens/registry.db: the service's own)\n"
    "  --type TYPE    set: the value's type, string (default), integer or binary\n"
    "  --             what follows is not an option (a value that begins with --)\n"
    "  --help         show this text\n"
    "\n"
    "Settings the service reads, and when:\n"
    "  Software\\Telvaris\\Drivers\n"
    "    VCACoreParserThreadScheduler integer, 1 to 256 (CPUs) when the VCACore parser first runs\n"
    "  Software\\Telvaris\\Drivers\\LPR\n"
    "    LoginSeparator               string, two characters   at each connection attempt\n"
    "    TelvarisLPRDriverThreads     integer, 1 to 64 (4)     at start-up only\n"
    "    EdgeLPRDriverThreads         integer, 1 to 64 (4)     at start-up only\n"
    "  Software\\Telvaris\\Drivers\\Analytics\n"
    "    LoginSeparator               string, two characters   at each connection attempt\n"
    "    TelvarisAnalyticsDriverThreads integer, 1 to 64 (4)   at start-up only\n"
    "    EdgeAnalyticsDriverThreads   integer, 1 to 64 (4)     at start-up only\n"
    "  Software\\Telvaris\\Drivers\\Audio\\G726Endian\n"
    "    ReinterpretMIMEAsBigEndian   integer, 0 or 1 (1)      at start-up only\n"
    "  Software\\Telvaris\\Global\\Language\n"
    "    ActiveLanguageID             string                   at start-up only\n"
    "  Software\\Telvaris\\Global\\Libraries\n"
    "    LoadLibrariesFromSearchPath  integer, 0 or 1 (0)      at each library load\n"
    "  Software\\Telvaris\\Global\\ServicesAnnouncement\n"
    "    AnnouncementInterval         integer, ms (5000)       at start-up only\n"
    "    AnnouncementTimeout          integer, ms (600000)     at start-up only\n"
    "    Activate                     integer, 0 or 1 (1)      each time the announcement starts\n"
    "A value read at start-up only takes effect when the service is restarted. The service's\n"
    "configuration and devices are changed with roamlens-admin, not here.\n"
    "\n"
    "Exit codes: 0 done, 1 no such key or value, 2 bad input (nothing changed), 3 the store cannot be\n"
    "opened or written.\n";

// Built once, on the first call. A failed find on this map is how the parser detects an unknown
// command word.
const std::map<std::string, TRegistryToolCommand>& Commands() {
  static const std::map<std::string, TRegistryToolCommand> commands = {{"get", TRegistryToolCommand::rtGet},
                                                                       {"set", TRegistryToolCommand::rtSet},
                                                                       {"delete", TRegistryToolCommand::rtDelete},
                                                                       {"list", TRegistryToolCommand::rtList}};
  return commands;
}

// The arguments after the command word.
std::vector<std::string> ArgumentNames(TRegistryToolCommand Command) {
  // Both the count and the names come from here. The parser compares the number of words after the
  // command with this list's size and quotes these names in its error. Get and delete fall to the
  // default case.
  switch (Command) {
    case TRegistryToolCommand::rtSet:
      return {"KEY", "NAME", "VALUE"};
    case TRegistryToolCommand::rtList:
      return {"KEY"};
    default:
      return {"KEY", "NAME"};
  }
}

// Malformed sequences decode to U+FFFD one byte at a time; a real U+FFFD takes three.
bool ValidUtf8(std::string_view Text) {
  // NextCodePoint advances pos. A one-byte step that yields U+FFFD is a malformed byte, so the
  // first one rejects the text. For example, byte FF gives U+FFFD after one byte and fails, while
  // EF BF BD gives U+FFFD after three bytes and passes. Empty text passes.
  for (size_t pos = 0; pos < Text.size();) {
    const size_t at = pos;
    if (NextCodePoint(Text, pos) == 0xFFFD && pos - at == 1) return false;
  }
  return true;
}

// Sets Error to What followed by "is not UTF-8 text" and returns false. What is phrased so that it
// starts that sentence.
bool CheckText(const std::string& What, const std::string& Text, std::string& Error) {
  if (ValidUtf8(Text)) return true;
  Error = What + " is not UTF-8 text";
  return false;
}

// A key must be non-empty UTF-8 and split on the delimiter into non-empty parts. Its first part
// must not name a root, and it may have at most TRegistryKey::MaxDepth parts.
bool CheckKey(const std::string& Key, std::string& Error) {
  if (Key.empty()) {
    Error = "the key is empty";
    return false;
  }
  if (!CheckText("the key", Key, Error)) return false;
  size_t parts = 0;
  // start may equal Key.size(), so a trailing delimiter yields a final empty part and is rejected.
  // For example, "A\B\" gives "A", then "B", then end equals start at the string's end. Leading
  // and doubled delimiters fail the same way.
  for (size_t start = 0; start <= Key.size(); ++parts) {
    size_t end = Key.find(RegistryPathDelimiter, start);
    if (end == std::string::npos) end = Key.size();
    if (end == start) {
      Error = "the key \"" + Key + "\" has an empty part";
      return false;
    }
    const std::string part = Key.substr(start, end - start);
    // Only the first part is tested, against anything starting with HKEY_ in any letter case, or
    // exactly HKLM or HKCU. On a part shorter than five characters, substr returns the whole part,
    // which cannot equal "HKEY_".
    if (parts == 0 && (SameTextNoLocale(part.substr(0, 5), "HKEY_") || SameTextNoLocale(part, "HKLM") ||
                       SameTextNoLocale(part, "HKCU"))) {
      Error = "write the key without its root, as in Software\\Telvaris\\Drivers\\LPR";
      return false;
    }
    start = end + 1;
  }
  // parts grows once per loop pass, so it equals the number of parts. For example, "A\B\C" counts
  // 3.
  if (parts > TRegistryKey::MaxDepth) {
    Error = "the key has more than " + std::to_string(TRegistryKey::MaxDepth) + " parts";
    return false;
  }
  return true;
}

// Accepts an optional sign, then decimal digits or 0x/0X followed by hex digits. Stores the 32-bit
// pattern as a DWord.
bool ParseInteger(const std::string& Text, TRegistryValue& Value) {
  std::string_view digits = Text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  // Requiring size > 2 means "0x" on its own stays decimal. from_chars then stops after the 0, so
  // the end check below fails it.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  // A sign after the prefix or a second sign, as in "--5" or "0x-5", is refused here. So is an
  // empty digit string, such as "-" or "".
  if (digits.empty() || digits.front() == '-' || digits.front() == '+') return false;
  uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  // Every character must be consumed. Trailing characters, or a number too large for 64 bits,
  // return false.
  if (ec != std::errc() || end != digits.data() + digits.size()) return false;
  // The service reads a 32-bit value: a signed one, or its unsigned spelling.
  if (negative ? magnitude > 0x80000000ull : magnitude > 0xFFFFFFFFull) return false;
  // A negative number is stored as its two's complement. So -1 becomes 0xFFFFFFFF and -2147483648
  // becomes 0x80000000: the same bits as 4294967295 and 2147483648 given unsigned. "-0" stores 0.
  const uint32_t stored = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(magnitude))
                                   : static_cast<uint32_t>(magnitude);
  Value = TRegistryValue::DWord(stored);
  return true;
}

// The value of one hex digit in either letter case, and -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two digits per byte, high digit first, so "0a1b" gives bytes 0x0a and 0x1b. An odd length or any
// non-hex character fails. Empty text gives an empty binary value.
bool ParseBinary(const std::string& Text, TRegistryValue& Value) {
  if (Text.size() % 2 != 0) return false;
  TBytes data;
  data.reserve(Text.size() / 2);
  for (size_t i = 0; i < Text.size(); i += 2) {
    const int high = HexDigit(Text[i]);
    const int low = HexDigit(Text[i + 1]);
    if (high < 0 || low < 0) return false;
    data.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  Value = TRegistryValue::Binary(std::move(data));
  return true;
}

// Lower-case hex, two digits per byte, high nibble first. For every text ParseBinary accepts, the
// result is the same text in lower case.
std::string Hex(const TBytes& Data) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(Data.size() * 2);
  for (uint8_t byte : Data) {
    text += Digits[byte >> 4];
    text += Digits[byte & 0x0F];
  }
  return text;
}

// The value as get prints it: text as it is, an integer as the service reads it, anything else as hex.
std::string ValueText(const TRegistryValue& Value) {
  // The types are tried in this order. A DWord is printed signed, so a value set as 4294967295
  // reads back as -1. Multi-string items are joined with newlines. Every other type, binary
  // included, is printed as hex.
  if (auto text = Value.AsString()) return *text;
  if (auto dword = Value.AsDWord()) return std::to_string(static_cast<int32_t>(*dword));
  if (auto qword = Value.AsQWord()) return std::to_string(*qword);
  if (auto items = Value.AsMultiString()) {
    std::string text;
    for (size_t i = 0; i < items->size(); ++i) text += (i > 0 ? "\n" : "") + (*items)[i];
    return text;
  }
  return Hex(Value.Data);
}

// Any successful stat counts, whatever the file type. A failing stat, such as a missing file or no
// permission on the path, counts as absent.
bool FileExists(const std::string& FileName) {
  struct stat st {};
  return stat(FileName.c_str(), &st) == 0;
}

}  // namespace

// Known types map to fixed names. Any other type shows as "type-" followed by its numeric value.
std::string RegistryTypeName(TRegDataType Type) {
  static constexpr std::pair<TRegDataType, const char*> Names[] = {
      {TRegDataType::rdString, "string"},         {TRegDataType::rdExpandString, "expand-string"},
      {TRegDataType::rdBinary, "binary"},         {TRegDataType::rdDWord, "integer"},
      {TRegDataType::rdMultiString, "multi-string"}, {TRegDataType::rdQWord, "integer64"},
      {TRegDataType::rdNone, "none"}};
  for (const auto& [type, name] : Names)
    if (type == Type) return name;
  return "type-" + std::to_string(static_cast<uint32_t>(Type));
}

std::string RegistryToolUsage() { return UsageText; }

// Options may sit anywhere among the words until "--". --store and --type each take the next
// argument, which must not be empty, and each may appear only once. --help stops parsing at once.
// After that, the command, word count, key, name and value are checked in that order, so the first
// problem found is the one reported.
bool ParseRegistryToolOptions(const std::vector<std::string>& Args, TRegistryToolOptions& Options, bool& Help,
                              std::string& Error) {
  Help = false;
  // Options is reset so that nothing from an earlier call survives a failure part-way through.
  Options = TRegistryToolOptions();
  std::vector<std::string> words;
  std::string type;
  bool typeGiven = false;
  bool storeGiven = false;
  bool optionsEnded = false;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    // Anything not starting with "--" is a word, so "-" or "-x" is taken as a word. After "--",
    // every argument is a word.
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      Help = true;
      return false;
    } else if (arg == "--store" || arg == "--type") {
      if (i + 1 >= Args.size() || Args[i + 1].empty()) {
        Error = arg + " needs a value";
        return false;
      }
      if ((arg == "--store" && storeGiven) || (arg == "--type" && typeGiven)) {
        Error = arg + " is given twice";
        return false;
      }
      (arg == "--store" ? Options.Store : type) = Args[++i];
      (arg == "--store" ? storeGiven : typeGiven) = true;
    } else {
      Error = "unknown option " + arg;
      return false;
    }
  }
  if (words.empty()) {
    Error = "no command given (see --help)";
    return false;
  }
  const auto command = Commands().find(words[0]);
  if (command == Commands().end()) {
    Error = "unknown command \"" + words[0] + "\" (see --help)";
    return false;
  }
  Options.Command = command->second;
  // words[0] is the command, so the rest are counted. For example, "set K N" fails with "set takes
  // KEY NAME VALUE (see --help)".
  if (const std::vector<std::string> names = ArgumentNames(Options.Command); words.size() - 1 != names.size()) {
    Error = words[0] + " takes";
    for (const std::string& name : names) Error += " " + name;
    Error += " (see --help)";
    return false;
  }
  // --type with any command other than set is refused rather than silently ignored.
  if (typeGiven && Options.Command != TRegistryToolCommand::rtSet) {
    Error = "--type goes with set only";
    return false;
  }
  Options.Key = words[1];
  if (!CheckKey(Options.Key, Error)) return false;
  // List needs only the key. Get and delete stop after the name, and set goes on to the value.
  if (Options.Command == TRegistryToolCommand::rtList) return true;

  Options.Name = words[2];
  if (Options.Name.empty()) {
    Error = "the value name is empty";
    return false;
  }
  if (!CheckText("the value name", Options.Name, Error)) return false;
  if (Options.Command != TRegistryToolCommand::rtSet) return true;

  const std::string& value = words[3];
  // Without --type, or with "string", the value must be UTF-8. Integer and binary values are
  // parsed here, so RunRegistryTool receives an already typed value.
  if (!typeGiven || type == "string") {
    if (!CheckText("the value", value, Error)) return false;
    Options.Value = TRegistryValue::String(value);
  } else if (type == "integer") {
    if (!ParseInteger(value, Options.Value)) {
      Error = "\"" + value + "\" is not an integer from -2147483648 to 4294967295";
      return false;
    }
  } else if (type == "binary") {
    if (!ParseBinary(value, Options.Value)) {
      Error = "\"" + value + "\" is not binary data written as hex digits, two for each byte";
      return false;
    }
  } else {
    Error = "unknown type \"" + type + "\" (string, integer or binary)";
    return false;
  }
  return true;
}

// Picks the store file, refuses reads of a missing file, opens the store, refuses changes to a
// read-only store, then carries out the command.
int RunRegistryTool(const TRegistryToolOptions& Options, std::ostream& Out, std::ostream& Err) {
  // An empty Store means the file the service itself uses for the machine root.
  const std::string file = Options.Store.empty() ? TRegistryStore::FileNameOf(HKEY_LOCAL_MACHINE) : Options.Store;
  const bool writes = Options.Command == TRegistryToolCommand::rtSet;
  // Only set makes what is missing: a read never creates the store file.
  if (!writes && !FileExists(file)) {
    Err << "roamlens-registry: no key " << Options.Key << " (the store " << file << " does not exist)\n";
    return RegistryExitCodes::NotFound;
  }
  const std::shared_ptr<TRegistryStore> store = TRegistryStore::Open(file);
  if (!store) {
    Err << "roamlens-registry: cannot open the store " << file << "\n";
    return RegistryExitCodes::StoreFailed;
  }
  // A read-only store still serves get and list. Set and delete fail with StoreFailed before they
  // touch it.
  if (store->ReadOnly() && Options.Command != TRegistryToolCommand::rtGet &&
      Options.Command != TRegistryToolCommand::rtList) {
    Err << "roamlens-registry: the store " << file << " is read-only for this user\n";
    return RegistryExitCodes::StoreFailed;
  }

  if (writes) {
    // The missing keys and the value land together or not at all.
    TRegistryTransaction change(*store);
    // Opening with true creates any missing keys. The condition checks the transaction, the key,
    // the write and the commit in that order, and the first false one reports StoreFailed.
    const auto key = store->OpenKey(Options.Key, true);
    if (!change.Active() || !key || !key->WriteValue(Options.Name, Options.Value) || !change.Commit()) {
      Err << "roamlens-registry: could not write " << Options.Name << " under " << Options.Key
          << " (the store is busy or failing); nothing was changed\n";
      return RegistryExitCodes::StoreFailed;
    }
    return RegistryExitCodes::Ok;
  }

  // Reads open the key without creating it. A missing key is NotFound, whatever the command.
  const auto key = store->OpenKey(Options.Key, false);
  if (!key) {
    Err << "roamlens-registry: no key " << Options.Key << "\n";
    return RegistryExitCodes::NotFound;
  }
  switch (Options.Command) {
    case TRegistryToolCommand::rtGet: {
      const auto value = key->ReadValue(Options.Name);
      // A missing value breaks out of the switch to the shared NotFound message.
      if (!value) break;
      Out << ValueText(*value) << "\n";
      return RegistryExitCodes::Ok;
    }
    case TRegistryToolCommand::rtDelete:
      // Existence is checked first, so a missing value gives NotFound (1), while a failed delete
      // of a present value gives StoreFailed (3).
      if (!key->ValueExists(Options.Name)) break;
      if (!key->DeleteValue(Options.Name)) {
        Err << "roamlens-registry: could not delete " << Options.Name << " under " << Options.Key << "\n";
        return RegistryExitCodes::StoreFailed;
      }
      return RegistryExitCodes::Ok;
    case TRegistryToolCommand::rtList:
      // One tab-separated line per entry: sub-keys first, then values with their type name. A
      // value whose read fails is listed as "none", and no value's data is printed.
      for (const std::string& name : key->GetKeyNames()) Out << "key\t" << name << "\n";
      for (const std::string& name : key->GetValueNames()) {
        const auto value = key->ReadValue(name);
        Out << "value\t" << (value ? RegistryTypeName(value->Type) : std::string("none")) << "\t" << name << "\n";
      }
      return RegistryExitCodes::Ok;
    // Never reached, because set returned earlier. This case only completes the switch over the
    // enum.
    case TRegistryToolCommand::rtSet:
      break;
  }
  // Reached only when get or delete finds no value of that name under the key.
  Err << "roamlens-registry: no value " << Options.Name << " under " << Options.Key << "\n";
  return RegistryExitCodes::NotFound;
}

}  // namespace roamlens
