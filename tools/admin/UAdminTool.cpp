/*
 * Turns the roamlens-admin command line into a TAdminToolOptions, then runs one command against
 * the service and prints the answer as name=value lines. RunAdminTool connects and logs in through
 * a TAdminClient, then picks the command by name and sends it as one MCS request with its matching
 * reply class. Failures map to AdminExitCodes. Configuration and device edits are
 * read-modify-write: the current record is fetched, only the named fields change, and the whole
 * record is sent back, so settings left unnamed keep their values.
 */
#include "UAdminTool.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include "UMobileDevicePasswordManager.h"
#include "UText.h"

namespace roamlens {

namespace {

// The option defaults, setting names and command list here are written by hand. They have to match
// ParseAdminToolOptions, ApplySettings and Commands() when any of those change.
const char* const UsageText =
    "Usage: roamlens-admin [options] <command> [arguments]\n"
    "\n"
    "Administers a running Roamlens service over its administration port.\n"
    "\n"
    "Options:\n"
    "  --host HOST             service address (default 127.0.0.1)\n"
    "  --port PORT             administration port (default 8650; 8450 with --tls)\n"
    "  --tls                   connect with TLS (the service's TLS administration port)\n"
    "  --tls-ca FILE           verify the service's certificate against the PEM certificates in FILE\n"
    "  --password TEXT         administrator password (default: $ROAMLENS_ADMIN_PASSWORD, else empty)\n"
    "  --password-file FILE    read the administrator password from the first line of FILE\n"
    "  --timeout MS            wait at most MS milliseconds for each answer (default 10000)\n"
    "  --help                  show this text\n"
    "\n"
    "Commands:\n"
    "  status                        device connections and their traffic\n"
    "  config                        the configuration (the administrator password is not shown)\n"
    "  set-config NAME=VALUE...      change settings; NAME is one of\n"
    "                                  admin-port, http-port, stream-port, use-ssl (true/false),\n"
    "                                  ssl-admin-port, ssl-http-port, ssl-stream-port,\n"
    "                                  waiting-picture (true/false), hide-device-list (true/false),\n"
    "                                  admin-password\n"
    "  reset-password                clear the administrator password\n"
    "  devices                       list the registered devices\n"
    "  device NAME                   show one device\n"
    "  add-device NAME [--description TEXT] [--device-password TEXT] [--inactive]\n"
    "  change-device NAME [--description TEXT] [--device-password TEXT] [--active|--inactive]\n"
    "  activate NAME[,NAME...]       switch devices on\n"
    "  deactivate NAME[,NAME...]     switch devices off\n"
    "  delete-device NAME            remove a device\n"
    "\n"
    "Answers are printed as name=value lines. Exit codes: 0 done, 1 usage, 2 cannot connect,\n"
    "3 login refused, 4 connection lost or no answer, 5 the service refused the command.\n";

// Consulted only when neither --password nor --password-file appeared (see the end of
// ParseAdminToolOptions).
const char* const AdminPasswordVariable = "ROAMLENS_ADMIN_PASSWORD";

// std::from_chars has to consume the whole text, so "80x", " 80" and "+80" are rejected, as are 0
// and 65536. On failure port is left unchanged.
bool ParsePort(const std::string& text, int32_t& port) {
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) return false;
  port = value;
  return true;
}

// The words are matched without regard to case, but the digits only as exactly "1" or "0": "YES"
// gives true, while "2" or "" gives false and leaves value unchanged.
bool ParseBoolean(const std::string& text, bool& value) {
  if (SameTextNoLocale(text, "true") || text == "1" || SameTextNoLocale(text, "on") || SameTextNoLocale(text, "yes")) {
    value = true;
    return true;
  }
  if (SameTextNoLocale(text, "false") || text == "0" || SameTextNoLocale(text, "off") || SameTextNoLocale(text, "no")) {
    value = false;
    return true;
  }
  return false;
}

const char* BoolText(bool value) { return value ? "true" : "false"; }

// The commands and how many arguments they take (-1: one or more).
const std::map<std::string, int>& Commands() {
  // Built once, on the first call. Arity -1 means one or more, which ParseAdminToolOptions checks;
  // activate and deactivate take a single comma-separated argument, not several.
  static const std::map<std::string, int> commands = {
      {"status", 0},         {"config", 0},   {"set-config", -1},   {"reset-password", 0},
      {"devices", 0},        {"device", 1},   {"add-device", 1},    {"change-device", 1},
      {"activate", 1},       {"deactivate", 1}, {"delete-device", 1},
  };
  return commands;
}

// Used whenever Request returned nullptr, meaning a timeout or a lost connection. Error already
// holds the client's reason.
int Lost(std::ostream& Err, const std::string& error) {
  Err << "roamlens-admin: " << error << "\n";
  return AdminExitCodes::ConnectionLost;
}

// Reports the service's registration error by its enum name and gives exit code 5.
int RefusedWith(std::ostream& Err, const std::string& what, TRegistrationError result) {
  Err << "roamlens-admin: " << what << " refused: " << EnumToName(result) << "\n";
  return AdminExitCodes::Refused;
}

// The device password is never printed, only whether one is stored.
void PrintDevice(std::ostream& Out, const TMobileDeviceData& data) {
  Out << "Name=" << data.General.Name << "\n"
      << "Description=" << data.General.Description << "\n"
      << "Password=" << (data.General.Password.empty() ? "none" : "set") << "\n"
      << "Active=" << BoolText(data.General.Active) << "\n";
}

// Applies NAME=VALUE settings to Data; false with Error for an unknown name or a bad value.
bool ApplySettings(const std::vector<std::string>& Settings, TMobileCameraServerConfigData& Data, std::string& Error) {
  // Settings are applied in order, so a name given twice takes its last value. The first bad
  // setting stops the loop and leaves Data partly changed; the caller then exits without sending
  // anything.
  for (const std::string& setting : Settings) {
    // Splits at the first '=', so the value may itself contain '=': "admin-password=a=b" sets the
    // password "a=b".
    const size_t eq = setting.find('=');
    if (eq == std::string::npos) {
      Error = "expected NAME=VALUE, got \"" + setting + "\"";
      return false;
    }
    // Only the name is lower-cased, so "Use-SSL=TRUE" works, but a password value keeps its case.
    const std::string name = LowerCaseNoLocale(setting.substr(0, eq));
    const std::string value = setting.substr(eq + 1);
    // These maps hold pointers into this call's Data, which is why they are built inside the loop
    // from the Data passed in.
    const std::map<std::string, int32_t*> ports = {
        {"admin-port", &Data.Network.AdminPort},       {"http-port", &Data.Network.HTTPPort},
        {"stream-port", &Data.Network.StreamPort},     {"ssl-admin-port", &Data.Network.SSL.AdminPort},
        {"ssl-http-port", &Data.Network.SSL.HTTPPort}, {"ssl-stream-port", &Data.Network.SSL.StreamPort},
    };
    const std::map<std::string, bool*> switches = {
        {"use-ssl", &Data.Network.SSL.UseSSL},
        {"waiting-picture", &Data.Streaming.WaitingInputMessage},
        {"hide-device-list", &Data.Advanced.DoNotShowCameraList},
    };
    if (auto p = ports.find(name); p != ports.end()) {
      if (!ParsePort(value, *p->second)) {
        Error = name + " takes a port from 1 to 65535";
        return false;
      }
    } else if (auto s = switches.find(name); s != switches.end()) {
      if (!ParseBoolean(value, *s->second)) {
        Error = name + " takes true or false";
        return false;
      }
    } else if (name == "admin-password") {
      Data.General.AdminPassword = value;
      // The caller clears this flag before applying settings, so it is true in the request only
      // when admin-password was among them. An empty value still sets it.
      Data.General.SaveAdminPassword = true;
    } else {
      Error = "unknown setting \"" + name + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace

std::string AdminToolUsage() { return UsageText; }

// Arguments are read left to right. A word that does not start with "--" becomes the command if
// none is set yet, otherwise an argument. Device options are accepted with any command but used
// only by add-device and change-device. Of --active and --inactive, the last one given wins.
bool ParseAdminToolOptions(const std::vector<std::string>& Args, TAdminToolOptions& Options, bool& Help,
                           std::string& Error) {
  Help = false;
  bool portGiven = false;
  bool passwordGiven = false;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    // Takes the following word as the value without checking it, so "--host --tls" sets the host
    // to "--tls".
    auto value = [&](std::string& out) {
      if (i + 1 >= Args.size()) {
        Error = arg + " needs a value";
        return false;
      }
      out = Args[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      // Returns at once, so anything after --help is neither checked nor reported.
      Help = true;
      return false;
    } else if (arg == "--host") {
      if (!value(Options.Client.Host)) return false;
    } else if (arg == "--port") {
      int32_t port = 0;
      if (!value(text)) return false;
      if (!ParsePort(text, port)) {
        Error = "--port takes a port from 1 to 65535";
        return false;
      }
      Options.Client.Port = static_cast<uint16_t>(port);
      portGiven = true;
    } else if (arg == "--tls") {
      Options.Client.Tls = true;
    } else if (arg == "--tls-ca") {
      if (!value(Options.Client.TlsCaFile)) return false;
    } else if (arg == "--password") {
      if (!value(Options.Password)) return false;
      passwordGiven = true;
    } else if (arg == "--password-file") {
      if (!value(text)) return false;
      std::ifstream in(text);
      if (!in) {
        Error = "cannot read " + text;
        return false;
      }
      // Only the first line is read. The trailing '\r' of a CRLF file is dropped next. An empty
      // file gives an empty password that still counts as given, so the environment variable is
      // not read.
      std::getline(in, Options.Password);
      if (!Options.Password.empty() && Options.Password.back() == '\r') Options.Password.pop_back();
      passwordGiven = true;
    } else if (arg == "--timeout") {
      if (!value(text)) return false;
      uint32_t ms = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
      // Parsing into an unsigned type rejects "-5", and zero is refused explicitly.
      if (ec != std::errc() || end != text.data() + text.size() || ms == 0) {
        Error = "--timeout takes a positive number of milliseconds";
        return false;
      }
      Options.Client.TimeoutMs = ms;
    } else if (arg == "--description") {
      if (!value(text)) return false;
      Options.Description = text;
    } else if (arg == "--device-password") {
      if (!value(text)) return false;
      Options.DevicePassword = text;
    } else if (arg == "--active") {
      Options.Active = true;
    } else if (arg == "--inactive") {
      Options.Active = false;
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      Error = "unknown option " + arg;
      return false;
    } else if (Options.Command.empty()) {
      Options.Command = arg;
    } else {
      Options.Arguments.push_back(arg);
    }
  }
  if (Options.Command.empty()) {
    Error = "no command given (see --help)";
    return false;
  }
  const auto command = Commands().find(Options.Command);
  if (command == Commands().end()) {
    Error = "unknown command " + Options.Command;
    return false;
  }
  const int wanted = command->second;
  // For example "device" alone fails with "device needs its arguments", "status all" with "status
  // takes no arguments", and "set-config" with nothing after it fails as needing arguments.
  if ((wanted >= 0 && Options.Arguments.size() != static_cast<size_t>(wanted)) ||
      (wanted < 0 && Options.Arguments.empty())) {
    Error = Options.Command + (wanted == 0 ? " takes no arguments" : " needs its arguments (see --help)");
    return false;
  }
  // Applied after the loop, so --tls may come anywhere, and an explicit --port wins whatever its
  // position.
  if (!portGiven && Options.Client.Tls) Options.Client.Port = 8450;
  if (!passwordGiven) {
    if (const char* fromEnvironment = std::getenv(AdminPasswordVariable)) Options.Password = fromEnvironment;
  }
  return true;
}

// Expects Options as ParseAdminToolOptions accepted them: a known command with its argument count,
// which makes the args[0] reads below valid. Any command not matched by the blocks below ends up
// in the device path at the end.
int RunAdminTool(const TAdminToolOptions& Options, std::ostream& Out, std::ostream& Err) {
  TAdminClient client(Options.Client);
  std::string error;
  if (!client.Connect(error)) {
    Err << "roamlens-admin: cannot reach " << Options.Client.Host << ":" << Options.Client.Port << ": " << error
        << "\n";
    return AdminExitCodes::ConnectFailed;
  }
  // A refused login comes back only after the service's delay.
  if (!client.Login(Options.Password, error)) {
    Err << "roamlens-admin: login failed: " << error << "\n";
    return AdminExitCodes::LoginRefused;
  }

  const std::string& command = Options.Command;
  const std::vector<std::string>& args = Options.Arguments;

  if (command == "status") {
    TCommCommandMCSGetStatus request;
    auto reply = client.Request<TCommCommandMCSStatus>(request, error);
    if (!reply) return Lost(Err, error);
    Out << "DeviceConnections=" << reply->Status.DeviceConnections << "\n"
        << "DeviceTraffic=" << reply->Status.DeviceTraffic << "\n";
    // One line per connection, "Connection.<ID>=device,address,traffic,connection time".
    for (int32_t i = 0; i < reply->DeviceConnections.Count(); ++i) {
      const auto& c = reply->DeviceConnections[i];
      Out << "Connection." << c.ID << "=" << c.Device << "," << c.Address << "," << c.Traffic << ","
          << c.ConnectionTime << "\n";
    }
    return AdminExitCodes::Ok;
  }

  // Both commands fetch the full configuration first. set-config sends the whole record back, so
  // settings not named keep the service's current values.
  if (command == "config" || command == "set-config") {
    TCommCommandMCSGetConfig request;
    auto current = client.Request<TCommCommandMCSConfig>(request, error);
    if (!current) return Lost(Err, error);
    TMobileCameraServerConfigData data = current->Config;
    if (command == "set-config") {
      data.General.SaveAdminPassword = false;
      if (!ApplySettings(args, data, error)) {
        Err << "roamlens-admin: " << error << "\n";
        // A bad setting is a usage error (exit 1), even though the connection and login already
        // succeeded; nothing has been sent to the service.
        return AdminExitCodes::Usage;
      }
      TCommCommandMCSSetConfig set;
      set.Config = data;
      auto reply = client.Request<TCommCommandMCSSetConfigResponse>(set, error);
      if (!reply) return Lost(Err, error);
      if (!reply->OK) {
        Err << "roamlens-admin: the service refused the configuration\n";
        return AdminExitCodes::Refused;
      }
      Out << "OK=true\n";
      return AdminExitCodes::Ok;
    }
    const auto& n = data.Network;
    // The administrator password itself is never printed, only whether it is empty.
    Out << "AdminPassword=" << (data.General.AdminPassword.empty() ? "empty" : "set") << "\n"
        << "AdminPort=" << n.AdminPort << "\n"
        << "HTTPPort=" << n.HTTPPort << "\n"
        << "StreamPort=" << n.StreamPort << "\n"
        << "UseSSL=" << BoolText(n.SSL.UseSSL) << "\n"
        << "SSLAdminPort=" << n.SSL.AdminPort << "\n"
        << "SSLHTTPPort=" << n.SSL.HTTPPort << "\n"
        << "SSLStreamPort=" << n.SSL.StreamPort << "\n"
        << "WaitingPicture=" << BoolText(data.Streaming.WaitingInputMessage) << "\n"
        << "HideDeviceList=" << BoolText(data.Advanced.DoNotShowCameraList) << "\n";
    return AdminExitCodes::Ok;
  }

  if (command == "reset-password") {
    TCommCommandMCSResetAdminPassword request;
    auto reply = client.Request<TCommCommandMCSResetAdminPasswordResponse>(request, error);
    if (!reply) return Lost(Err, error);
    if (!reply->OK) {
      Err << "roamlens-admin: the service refused to reset the password\n";
      return AdminExitCodes::Refused;
    }
    Out << "OK=true\n";
    return AdminExitCodes::Ok;
  }

  if (command == "devices") {
    TCommCommandMCSGetMobileDeviceList request;
    auto reply = client.Request<TCommCommandMCSMobileDeviceList>(request, error);
    if (!reply) return Lost(Err, error);
    // Devices are numbered by their position in the reply, starting at 0, not by any identifier.
    Out << "Count=" << reply->List.Count() << "\n";
    for (int32_t i = 0; i < reply->List.Count(); ++i)
      Out << "Device." << i << "=" << reply->List[i].Name << "," << reply->List[i].Description << "\n";
    return AdminExitCodes::Ok;
  }

  if (command == "activate" || command == "deactivate") {
    TCommCommandMCSSetMobileDeviceActive request;
    request.Active = command == "activate";
    // The argument goes to the service as one string; "activate cam1,cam2" sends "cam1,cam2"
    // unsplit.
    request.Devices = args[0];
    auto reply = client.Request<TCommCommandMCSMobileDeviceResponse>(request, error);
    if (!reply) return Lost(Err, error);
    if (reply->RegistrationError != reNone) return RefusedWith(Err, command, reply->RegistrationError);
    Out << "OK=true\n";
    return AdminExitCodes::Ok;
  }

  if (command == "delete-device") {
    TCommCommandMCSDelMobileDevice request;
    request.Name = args[0];
    auto reply = client.Request<TCommCommandMCSMobileDeviceResponse>(request, error);
    if (!reply) return Lost(Err, error);
    if (reply->RegistrationError != reNone) return RefusedWith(Err, command, reply->RegistrationError);
    Out << "OK=true\n";
    return AdminExitCodes::Ok;
  }

  // device, add-device, change-device: all start from what the service holds.
  TCommCommandMCSGetMobileDevice get;
  get.Name = args[0];
  auto current = client.Request<TCommCommandMCSMobileDevice>(get, error);
  if (!current) return Lost(Err, error);
  // Any registration error other than reNone counts as absent. device and change-device then
  // report that error, while add-device goes on to create the device.
  const bool exists = current->RegistrationError == reNone;
  if (command == "device") {
    if (!exists) return RefusedWith(Err, command, current->RegistrationError);
    PrintDevice(Out, current->Data);
    return AdminExitCodes::Ok;
  }
  // Refused locally with reObjectAlreadyExists, without sending a change request.
  if (command == "add-device" && exists) return RefusedWith(Err, command, reObjectAlreadyExists);
  if (command == "change-device" && !exists) return RefusedWith(Err, command, current->RegistrationError);

  TCommCommandMCSSetMobileDevice set;
  set.Data = current->Data;
  // For a new device the looked-up data is replaced by defaults plus the given name before the
  // options are applied.
  if (!exists) {
    set.Data.SetDefaults();
    set.Data.General.Name = args[0];
  }
  if (Options.Description) set.Data.General.Description = *Options.Description;
  if (Options.Active) set.Data.General.Active = *Options.Active;
  // Encrypted with the device name as the key input: the name the service returned for an existing
  // device, args[0] for a new one.
  if (Options.DevicePassword)
    set.Data.General.Password = TMobileDevicePasswordManager::CryptPassword(
        TMobileDevicePasswordManagerOperation::dpEncrypt, set.Data.General.Name, *Options.DevicePassword);
  auto reply = client.Request<TCommCommandMCSMobileDeviceResponse>(set, error);
  if (!reply) return Lost(Err, error);
  if (reply->RegistrationError != reNone) return RefusedWith(Err, command, reply->RegistrationError);
  Out << "OK=true\n";
  return AdminExitCodes::Ok;
}

}  // namespace roamlens
