/*
 * Runs the administration protocol. Each connection handles pongs and logins itself. Once it is
 * authenticated, every other command passes along the server's handler chain, and the first
 * handler that returns true ends the search. A timer sweeps all connections every PingInterval,
 * pinging live ones and closing idle ones. AcceptConnection limits the connections per address
 * that have not logged in before the base class accepts. ConnectAdministration installs the
 * handlers at the end of the file, in the order status, configuration, devices; they map commands
 * onto the configuration and the devices manager and answer each command they take.
 */
#include "UMobileCameraServerAdminServer.h"

#include <mutex>

#include "UMobileCameraServerConfig.h"
#include "UMobileDevicesManager.h"
#include "UStringArraySplitter.h"
#include "UVersion.h"

namespace roamlens {

// ---- Connection ---------------------------------------------------------------------------------

TMobileCameraServerAdminServerConnection::TMobileCameraServerAdminServerConnection(
    TServerSocketClient* ClientSocket, TMobileCameraServerAdminServer& Server, TSharedTimerEngine* TimerEngine)
    : TAdminServerConnection(ClientSocket, TimerEngine, &Server.LoginGuard()), FServer(Server) {}

void TMobileCameraServerAdminServerConnection::SendLoginRequired() {
  TCommCommandMCSLoginRequired command(NOnce(), GetVersionBanner());
  SendCommCommand(command);
}

void TMobileCameraServerAdminServerConnection::SendLoginResponse() {
  TCommCommandMCSLoginResponse command(Authenticated());
  SendCommCommand(command);
}

// Pong and login are served at any time. Any other command from a connection that has not logged
// in is dropped with no answer.
void TMobileCameraServerAdminServerConnection::DoCommCommand(TCommCommand& Command) {
  if (dynamic_cast<TCommCommandMCSPong*>(&Command)) {
    KeepAlive();
  } else if (auto* login = dynamic_cast<TCommCommandMCSLogin*>(&Command)) {
    // Without a password source nobody can be checked: an empty digest never matches.
    if (FServer.OnGetAdminPassword)
      Login(login->CNOnce, login->Auth, login->Version, FServer.OnGetAdminPassword());
    else
      Login(login->CNOnce, std::string(), login->Version, std::string());
  } else if (Authenticated()) {
    FServer.DispatchCommand(*this, Command);
  }
}

// ---- Server -------------------------------------------------------------------------------------

TMobileCameraServerAdminServer::TMobileCameraServerAdminServer(TSharedTimerEngine* TimerEngine)
    : FTimerEngine(TimerEngine), FPingTimer(CreateSharedTimer(TimerEngine)) {
  // The factory captures this, so every connection refers back to the server that made it for its
  // login guard, password and dispatch.
  SetConnectionClass([this](TServerSocketClient* ClientSocket) {
    return std::make_unique<TMobileCameraServerAdminServerConnection>(ClientSocket, *this, FTimerEngine);
  });
  FPingTimer->SetInterval(PingInterval);
  FPingTimer->SetOnTimer([this](TSharedTimer&) { PingConnections(); });
  FPingTimer->SetEnabled(true);
}

// The timer is freed first, so no sweep runs while the rest of the object is being destroyed.
TMobileCameraServerAdminServer::~TMobileCameraServerAdminServer() { FPingTimer.reset(); }

bool TMobileCameraServerAdminServer::AcceptConnection(TServerSocketClient* ClientSocket) {
  const std::string address = ClientSocket->GetPeerAddr();
  // A blocked address is refused before the connection list is even locked.
  if (FLoginGuard.Blocked(address)) return false;
  uint32_t waiting = 0;
  LockConnections();
  // Counts this address's connections that have not logged in. With the default limit of 32, an
  // address already holding 31 such connections gets one more; at 32 it is refused.
  for (int32_t i = 0; i < GetConnectionCount(); ++i) {
    const auto* connection = static_cast<const TAdminServerConnection*>(GetConnection(i));
    if (!connection->Authenticated() && connection->PeerAddress() == address) ++waiting;
  }
  UnlockConnections();
  return waiting < MaxPreLoginConnectionsPerAddress && TCustomTelvarisProtocolServer::AcceptConnection(ClientSocket);
}

void TMobileCameraServerAdminServer::AddCommandHandler(TAdminCommandHandler Handler) {
  FHandlers.push_back(std::move(Handler));
}

bool TMobileCameraServerAdminServer::DispatchCommand(TMobileCameraServerAdminServerConnection& Connection,
                                                     TCommCommand& CommCommand) {
  for (const TAdminCommandHandler& handler : FHandlers)
    if (handler && handler(Connection, CommCommand)) return true;
  return false;
}

void TMobileCameraServerAdminServer::PingConnections() {
  LockConnections();
  // If a send throws, the catch unlocks the list before rethrowing, so the lock stays balanced.
  try {
    for (int32_t i = 0; i < GetConnectionCount(); ++i) {
      auto* connection = static_cast<TAdminServerConnection*>(GetConnection(i));
      // An idle time equal to IdleTimeout still counts as alive. With 30000 ms, a connection idle
      // for 30000 ms is pinged, and one idle for 30001 ms is closed.
      if (connection->GetIdleTime() <= IdleTimeout) {
        TCommCommandMCSPing ping;
        connection->SendCommCommand(ping);
      } else {
        connection->Close();
      }
    }
  } catch (...) {
    UnlockConnections();
    throw;
  }
  UnlockConnections();
}

// ---- Handlers -----------------------------------------------------------------------------------

void SendStatus(TMobileCameraServerAdminServerConnection& Connection, const TDeviceConnectionInfoSource& Source) {
  TCommCommandMCSStatus reply;
  // With an empty source the list stays empty; both counts are taken from whatever the list holds.
  if (Source) Source(reply.DeviceConnections);
  reply.Status.DeviceConnections = reply.DeviceConnections.Count();
  reply.Status.DeviceTraffic = reply.DeviceConnections.TotalTraffic();
  Connection.SendCommCommand(reply);
}

bool ProcessStatusCommCommand(TMobileCameraServerAdminServerConnection& Connection, TCommCommand& CommCommand,
                              const TDeviceConnectionInfoSource& Source) {
  if (!dynamic_cast<TCommCommandMCSGetStatus*>(&CommCommand)) return false;
  SendStatus(Connection, Source);
  return true;
}

namespace {

// Applies NewData; true when it raised nothing.
bool TryApply(TMobileCameraServerConfig& Config, const TMobileCameraServerConfigData& NewData) {
  // Only std::exception is turned into false; anything else still propagates out of the handler.
  try {
    Config.Apply(NewData);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void SendDeviceResponse(TMobileCameraServerAdminServerConnection& Connection, TRegistrationError Result) {
  TCommCommandMCSMobileDeviceResponse reply;
  reply.RegistrationError = Result;
  Connection.SendCommCommand(reply);
}

}  // namespace

bool ProcessCommCommand(TMobileCameraServerConfig& Config, TMobileCameraServerAdminServerConnection& Connection,
                        TCommCommand& CommCommand) {
  if (dynamic_cast<TCommCommandMCSGetConfig*>(&CommCommand)) {
    TCommCommandMCSConfig reply(Config.Data());
    Connection.SendCommCommand(reply);
    return true;
  }
  // The && short-circuits: a set whose record was not read whole never reaches Apply and is
  // answered false.
  if (auto* set = dynamic_cast<TCommCommandMCSSetConfig*>(&CommCommand)) {
    // The reply leaves after Apply has returned, that is after every listener was reopened.
    TCommCommandMCSSetConfigResponse reply(set->ConfigRead && TryApply(Config, set->Config));
    Connection.SendCommCommand(reply);
    return true;
  }
  if (dynamic_cast<TCommCommandMCSResetAdminPassword*>(&CommCommand)) {
    // The whole current record is reapplied with only the password cleared and marked to be saved,
    // so every other setting stays as it is.
    TMobileCameraServerConfigData data = Config.Data();
    data.General.AdminPassword.clear();
    data.General.SaveAdminPassword = true;
    TCommCommandMCSResetAdminPasswordResponse reply(TryApply(Config, data));
    Connection.SendCommCommand(reply);
    return true;
  }
  return false;
}

bool ProcessCommCommand(TMobileDevicesManager& Devices, TMobileCameraServerAdminServerConnection& Connection,
                        TCommCommand& CommCommand) {
  if (dynamic_cast<TCommCommandMCSGetMobileDeviceList*>(&CommCommand)) {
    TCommCommandMCSMobileDeviceList reply;
    Devices.GetDescriptionList(reply.List);
    Connection.SendCommCommand(reply);
    return true;
  }
  if (auto* get = dynamic_cast<TCommCommandMCSGetMobileDevice*>(&CommCommand)) {
    TCommCommandMCSMobileDevice reply;
    {
      // The device data is copied while the manager is locked, so the reply keeps no reference to
      // the device after the lock is released.
      std::lock_guard guard(Devices);
      if (const TMobileDevice* device = Devices.Locate(get->Name)) {
        reply.Data = device->Data();
        reply.RegistrationError = reNone;
      } else {
        // A missing device is answered with a default record that carries the requested name,
        // together with reObjectNotFound.
        reply.Data.SetDefaults();
        reply.Data.General.Name = get->Name;
        reply.RegistrationError = reObjectNotFound;
      }
    }
    Connection.SendCommCommand(reply);
    return true;
  }
  if (auto* set = dynamic_cast<TCommCommandMCSSetMobileDevice*>(&CommCommand)) {
    bool existed;
    {
      // Existence is checked only to choose the error code; AddOrUpdate runs after this lock is
      // released.
      std::lock_guard guard(Devices);
      existed = Devices.Locate(set->Data.General.Name) != nullptr;
    }
    TRegistrationError result = reNone;
    if (!Devices.AddOrUpdate(set->Data)) result = existed ? reErrorModifyingObject : reErrorAddingObject;
    SendDeviceResponse(Connection, result);
    return true;
  }
  if (auto* del = dynamic_cast<TCommCommandMCSDelMobileDevice*>(&CommCommand)) {
    TRegistrationError result;
    try {
      result = Devices.Delete(del->Name) ? reNone : reErrorDeletingObject;
    } catch (const std::exception&) {
      // The store refused: the client is told instead of being left waiting.
      result = reErrorDeletingObject;
    }
    SendDeviceResponse(Connection, result);
    return true;
  }
  if (auto* active = dynamic_cast<TCommCommandMCSSetMobileDeviceActive*>(&CommCommand)) {
    TStringArray names;
    // The list is comma-separated. Each name is looked up under its own lock, unknown names are
    // skipped, and the reply is reNone either way.
    SplitToStringArray(active->Devices, names, ',');
    for (const std::string& name : names) {
      std::lock_guard guard(Devices);
      TMobileDevice* device = Devices.Locate(name);
      if (!device) continue;
      TMobileDeviceData data = device->Data();
      data.General.Active = active->Active;
      device->Update(data);
    }
    SendDeviceResponse(Connection, reNone);
    return true;
  }
  return false;
}

void ConnectAdministration(TMobileCameraServerAdminServer& Server, TDeviceConnectionInfoSource StatusSource,
                           TMobileCameraServerConfig& Config, TMobileDevicesManager& Devices) {
  // Config is captured by reference and read at each login, so a password change applies from the
  // next login on; Config must outlive the server.
  Server.OnGetAdminPassword = [&Config] { return Config.Data().General.AdminPassword; };
  // The order of these calls is the chain order. Each handler returns false for command types it
  // does not handle, so the command moves on to the next handler.
  Server.AddCommandHandler([source = std::move(StatusSource)](TMobileCameraServerAdminServerConnection& Connection,
                                                              TCommCommand& CommCommand) {
    return ProcessStatusCommCommand(Connection, CommCommand, source);
  });
  Server.AddCommandHandler([&Config](TMobileCameraServerAdminServerConnection& Connection, TCommCommand& CommCommand) {
    return ProcessCommCommand(Config, Connection, CommCommand);
  });
  Server.AddCommandHandler([&Devices](TMobileCameraServerAdminServerConnection& Connection, TCommCommand& CommCommand) {
    return ProcessCommCommand(Devices, Connection, CommCommand);
  });
}

}  // namespace roamlens
