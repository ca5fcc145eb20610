#pragma once
// The service's administration server: MCS connections with login and keep-alive, the ping sweep
// that drops silent clients, and the dispatch chain that offers every other command to the server
// object, the configuration and the devices manager, whose handlers live here too.
//
// Wiring, on the service thread:
//
//   auto admin = std::make_unique<TMobileCameraServerAdminServer>();
//   ConnectAdministration(*admin, [&](auto& list) { streamServer.GetConnectionInfo(list); }, config, devices);
//   admin->Port = config.Data().Network.AdminPort;
//   admin->SSLPort = config.Data().Network.SSL.GetAdminPort();
//   admin->SetActive(true);

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "UAdminServerConnection.h"
#include "UMobileCameraServerCommands.h"

namespace roamlens {

class TMobileCameraServerAdminServer;
class TMobileCameraServerConfig;
class TMobileDevicesManager;

// An MCS administration client: handles its login and keep-alive itself and, once logged in, hands
// every other command to its server's dispatch chain. Before a successful login nothing else is
// served or answered.
class TMobileCameraServerAdminServerConnection : public TAdminServerConnection {
public:
  TMobileCameraServerAdminServerConnection(TServerSocketClient* ClientSocket, TMobileCameraServerAdminServer& Server,
                                           TSharedTimerEngine* TimerEngine = nullptr);

  void SendLoginRequired() override;
  void SendLoginResponse() override;

protected:
  void DoCommCommand(TCommCommand& Command) override;

private:
  TMobileCameraServerAdminServer& FServer;
};

// One link of the dispatch chain: true when it handled (and answered) the command.
using TAdminCommandHandler =
    std::function<bool(TMobileCameraServerAdminServerConnection& Connection, TCommCommand& CommCommand)>;

// The administration server. Its ping sweep runs every PingInterval ms, on the creating thread, the
// whole time the object lives (also while it is not listening).
class TMobileCameraServerAdminServer : public TCustomTelvarisProtocolServer {
public:
  static constexpr int32_t PingInterval = 5000;
  // A connection that has not answered a ping for longer than this is closed by the next sweep.
  static constexpr uint32_t IdleTimeout = 30000;

  // Timers are driven by TimerEngine (default: the process-wide engine).
  explicit TMobileCameraServerAdminServer(TSharedTimerEngine* TimerEngine = nullptr);
  ~TMobileCameraServerAdminServer() override;

  // The current administrator password, read at every login. Unassigned, every login fails.
  std::function<std::string()> OnGetAdminPassword;

  // Appends a link; links are offered each command in the order they were added.
  void AddCommandHandler(TAdminCommandHandler Handler);
  // Offers the command to each link in turn; false when none handled it (it gets no answer).
  bool DispatchCommand(TMobileCameraServerAdminServerConnection& Connection, TCommCommand& CommCommand);

  // The sweep: under the connection lock, pings every connection idle for at most IdleTimeout ms and
  // closes the others.
  void PingConnections();

  // Connections one source address may hold open before logging in; more are refused at once.
  uint32_t MaxPreLoginConnectionsPerAddress = 32;
  // The password-guessing budget of every source address.
  TAdminLoginGuard& LoginGuard() { return FLoginGuard; }

protected:
  // Refuses an address that the login guard blocks or that holds too many connections without a login.
  bool AcceptConnection(TServerSocketClient* ClientSocket) override;

private:
  TAdminLoginGuard FLoginGuard;
  TSharedTimerEngine* FTimerEngine;
  std::vector<TAdminCommandHandler> FHandlers;
  // Last, so that it goes first: no sweep runs while the server is taken down.
  TSharedTimerRef FPingTimer;
};

// Fills the connection list of a status reply (the stream server's GetConnectionInfo).
using TDeviceConnectionInfoSource = std::function<void(TMobileCameraServerDeviceConnectionInfoList& List)>;

// The server object's link: answers TCommCommandMCSGetStatus through SendStatus; false for any other
// command.
bool ProcessStatusCommCommand(TMobileCameraServerAdminServerConnection& Connection, TCommCommand& CommCommand,
                              const TDeviceConnectionInfoSource& Source);
// Builds the status from the connections Source lists (none when Source is empty) and sends it.
void SendStatus(TMobileCameraServerAdminServerConnection& Connection, const TDeviceConnectionInfoSource& Source);

// The configuration's link: get, set and reset of the administrator password. A set whose record
// could not be read whole is refused (OK false) instead of applying what was read.
bool ProcessCommCommand(TMobileCameraServerConfig& Config, TMobileCameraServerAdminServerConnection& Connection,
                        TCommCommand& CommCommand);
// The devices manager's link: list, get, set, delete and switch devices on or off.
bool ProcessCommCommand(TMobileDevicesManager& Devices, TMobileCameraServerAdminServerConnection& Connection,
                        TCommCommand& CommCommand);

// Hooks the administrator password to Config and builds the chain: status, configuration, devices.
void ConnectAdministration(TMobileCameraServerAdminServer& Server, TDeviceConnectionInfoSource StatusSource,
                           TMobileCameraServerConfig& Config, TMobileDevicesManager& Devices);

}  // namespace roamlens
