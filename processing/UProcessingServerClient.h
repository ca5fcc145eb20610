#pragma once
// What the connection to a processing server (LPR or analytics) does the same way in either family:
// the login handshake with the configured separator, the answer to keep-alive probes, a health
// poll that also drops a silent server (counted from the connection attempt, so a server that never
// logs the client in is dropped too), reconnection 15000 ms after every disconnection, and a
// temporary disable that ends by itself. The family's command classes come from Traits:
//
//   struct TFamilyTraits {
//     using LoginRequired = ...;    // Version, NOnce
//     using Login = ...;            // (Admin, Username, CNOnce, Auth, Version)
//     using LoginResponse = ...;    // OK, OKGiven
//     using GetServerHealth = ...;
//     using ServerHealth = ...;     // the record ServerHealth, of type Health
//     using Health = ...;
//     using Ping = ...;
//     using Pong = ...;
//     static std::string ReadSeparator();  // the family's setting: the default separator source
//   };
//
// Self is the family's client class, the Sender of every event. It fills the table of the commands
// it handles once, in a static FillCommandTable(TProcessingCommandTable<Self>&) (befriend the base
// to keep it protected). Lives on the thread that creates it; its timers and handlers run there.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "UFuncoes.h"
#include "UFuncoesCrypt.h"
#include "UTelvarisProtocolClient.h"
#include "UText.h"
#include "UTicks.h"
#include "UTimers.h"
#include "UVersion.h"

namespace roamlens {

inline constexpr int32_t ProcessingHealthPollInterval = 2000;
inline constexpr uint32_t ProcessingHealthTimeout = 10000;
inline constexpr int32_t ProcessingReconnectDelay = 15000;
inline constexpr int32_t ProcessingTemporaryDisablePeriod = 30000;

inline constexpr const char* SLoginSeparatorNotConfigured = "Login separator not configured";

// Gives the login separator; asked at each connection attempt.
using TLoginSeparatorSource = std::function<std::string()>;

// A login separator is exactly two characters (UTF-16 code units, as the servers count them);
// anything else counts as not configured.
inline bool ValidLoginSeparator(std::string_view Value) { return Utf16Length(Value) == 2; }

// The handlers of the received command classes of one client class: filled once, then each received
// command finds its handler by its exact class.
template <class Self>
class TProcessingCommandTable {
public:
  using THandler = std::function<void(Self& Client, TCommCommand& Command)>;

  // A member of Self (or of one of its bases) that takes the command.
  template <class TCommand, class Owner>
  TProcessingCommandTable& On(void (Owner::*Handler)(const TCommand&)) {
    static_assert(std::is_base_of_v<Owner, Self>, "the handler must be a member of the client class");
    return Add<TCommand>([Handler](Self& Client, const TCommand& Command) { (Client.*Handler)(Command); });
  }
  // Any callable of (Self&, const TCommand&), for a handler that only unpacks the command.
  template <class TCommand, class Handler>
    requires std::is_invocable_v<Handler, Self&, const TCommand&>
  TProcessingCommandTable& On(Handler Body) {
    return Add<TCommand>(std::move(Body));
  }

  // False when no handler takes Command's class.
  bool Dispatch(Self& Client, TCommCommand& Command) const {
    const auto found = FHandlers.find(std::type_index(typeid(Command)));
    if (found == FHandlers.end()) return false;
    found->second(Client, Command);
    return true;
  }
  size_t Count() const { return FHandlers.size(); }

private:
  template <class TCommand, class Body>
  TProcessingCommandTable& Add(Body Handler) {
    static_assert(std::is_base_of_v<TCommCommand, TCommand>, "only command classes can be handled");
    FHandlers[std::type_index(typeid(TCommand))] = [Handler = std::move(Handler)](Self& Client, TCommCommand& Command) {
      Handler(Client, static_cast<const TCommand&>(Command));
    };
    return *this;
  }

  std::unordered_map<std::type_index, THandler> FHandlers;
};

template <class Self, class Traits>
class TProcessingServerClient : public TCustomTelvarisProtocolClient {
public:
  using TNotifyEvent = std::function<void(Self* Sender)>;

  // Nothing is read here: Separator is asked at each connection attempt. Timers run on Engine
  // (nullptr: the process-wide one).
  TProcessingServerClient(TLoginSeparatorSource Separator, TSharedTimerEngine* Engine)
      : FSeparatorSource(std::move(Separator)),
        FLastHealthTick(GetTickCount()),
        FTemporaryDisabledTimer(CreateSharedTimer(Engine)),
        FReconnectTimer(CreateSharedTimer(Engine)),
        FHealthTimer(CreateSharedTimer(Engine)) {
    FTemporaryDisabledTimer->SetInterval(ProcessingTemporaryDisablePeriod);
    FTemporaryDisabledTimer->SetOnTimer([this](TSharedTimer&) {
      FTemporaryDisabled = false;
      FTemporaryDisabledTimer->SetEnabled(false);
      DoTemporaryDisabledEnabled();
    });
    FReconnectTimer->SetInterval(ProcessingReconnectDelay);
    FReconnectTimer->SetOnTimer([this](TSharedTimer&) {
      FReconnectTimer->SetEnabled(false);
      if (!IsConnected()) Connect();
    });
    FHealthTimer->SetInterval(ProcessingHealthPollInterval);
    FHealthTimer->SetOnTimer([this](TSharedTimer&) { HealthTick(); });
  }
  // Fires no event and schedules nothing.
  ~TProcessingServerClient() override {
    FFreeing = true;
    ReleaseSharedTimer(FHealthTimer);
    ReleaseSharedTimer(FReconnectTimer);
    ReleaseSharedTimer(FTemporaryDisabledTimer);
  }

  bool Initialized() const { return FInitialized; }
  bool TemporaryDisabled() const { return FTemporaryDisabled; }
  void SetTemporaryDisabled(bool Value) {
    if (Value == FTemporaryDisabled) return;
    FTemporaryDisabled = Value;
    FTemporaryDisabledTimer->SetEnabled(false);
    if (Value) {
      FTemporaryDisabledTimer->SetEnabled(true);
      DoTemporaryDisabled();
    } else {
      DoTemporaryDisabledEnabled();
    }
  }
  const std::string& ServerNonce() const { return FServerNonce; }
  const typename Traits::Health& ServerHealth() const { return FServerHealth; }
  uint32_t LastHealthTick() const { return FLastHealthTick; }
  // Asks the separator source now.
  bool LoginSeparatorConfigured() const { return ValidLoginSeparator(ReadSeparator()); }
  // What stands in the way of connecting, asked now; empty when nothing does.
  std::string StatusText() const { return LoginSeparatorConfigured() ? std::string() : SLoginSeparatorNotConfigured; }
  // The status the last connection attempt found (what OnStatusChanged reported last).
  const std::string& ConnectionStatus() const { return FConnectionStatus; }

  // Takes the login separator for this attempt, clears Initialized, then connects. Without a valid
  // separator every login would fail: the client stays away, says why (OnStatusChanged) and tries
  // again after the usual reconnect delay.
  void Connect() override {
    FSeparator = ReadSeparator();
    if (!ValidLoginSeparator(FSeparator)) {
      FSeparator.clear();
      SetConnectionStatus(SLoginSeparatorNotConfigured);
      ScheduleReconnect();
      return;
    }
    SetConnectionStatus("");
    FInitialized = false;
    TCustomTelvarisProtocolClient::Connect();
  }
  // Cancels a scheduled reconnect, then disconnects.
  void Disconnect() override {
    FReconnectTimer->SetEnabled(false);
    TCustomTelvarisProtocolClient::Disconnect();
  }

  TNotifyEvent OnInitialized;
  TNotifyEvent OnTemporaryDisabled;
  TNotifyEvent OnTemporaryDisabledEnabled;
  // The connection status changed: ConnectionStatus() tells it.
  TNotifyEvent OnStatusChanged;

protected:
  // The login digest of the family from the server's and the client's nonce.
  virtual std::string LoginAuth(const std::string& Separator, const std::string& NOnce,
                                const std::string& CNOnce) const = 0;

  // The keep-alive, health and login commands first, then those of the family's table.
  bool HandleCommCommand(TCommCommand& Command) override {
    return CommandTable().Dispatch(static_cast<Self&>(*this), Command);
  }

  void DoConnecting() override {
    // A server that accepts and then never logs the client in counts as silent from here on.
    FLoggedIn = false;
    FLastHealthTick = GetTickCount();
    FHealthTimer->SetEnabled(true);
    TCustomTelvarisProtocolClient::DoConnecting();
  }
  void DoConnected() override {
    FLastHealthTick = GetTickCount();
    TCustomTelvarisProtocolClient::DoConnected();
  }
  void DoDisconnected() override {
    FHealthTimer->SetEnabled(false);
    FLoggedIn = false;
    TCustomTelvarisProtocolClient::DoDisconnected();
    ScheduleReconnect();
  }

  virtual void DoInitialized() {
    if (OnInitialized) OnInitialized(static_cast<Self*>(this));
  }
  virtual void DoTemporaryDisabled() {
    if (OnTemporaryDisabled) OnTemporaryDisabled(static_cast<Self*>(this));
  }
  virtual void DoTemporaryDisabledEnabled() {
    if (OnTemporaryDisabledEnabled) OnTemporaryDisabledEnabled(static_cast<Self*>(this));
  }
  virtual void DoStatusChanged() {
    if (OnStatusChanged) OnStatusChanged(static_cast<Self*>(this));
  }

private:
  static const TProcessingCommandTable<Self>& CommandTable() {
    static const TProcessingCommandTable<Self> table = [] {
      TProcessingCommandTable<Self> filled;
      filled.template On<typename Traits::Ping>(&TProcessingServerClient::PingReceived);
      filled.template On<typename Traits::ServerHealth>(&TProcessingServerClient::HealthReceived);
      filled.template On<typename Traits::LoginRequired>(&TProcessingServerClient::LoginRequired);
      filled.template On<typename Traits::LoginResponse>(&TProcessingServerClient::LoginAnswered);
      Self::FillCommandTable(filled);
      return filled;
    }();
    return table;
  }

  std::string ReadSeparator() const { return FSeparatorSource ? FSeparatorSource() : std::string(); }
  void SetConnectionStatus(std::string Text) {
    if (Text == FConnectionStatus) return;
    FConnectionStatus = std::move(Text);
    DoStatusChanged();
  }

  void PingReceived(const typename Traits::Ping&) { SendCommCommand(Traits::Pong::ClassRef()); }
  void HealthReceived(const typename Traits::ServerHealth& Command) {
    FLastHealthTick = GetTickCount();
    FServerHealth = Command.ServerHealth;
    if (!FInitialized) {
      FInitialized = true;
      DoInitialized();
    }
  }
  void LoginRequired(const typename Traits::LoginRequired& Command) {
    if (AnsiCompareText(Command.Version, GetVersionBanner()) != 0) {
      Disconnect();
      return;
    }
    FServerNonce = Command.NOnce;
    const std::string cnonce = GenerateNonce();
    typename Traits::Login login(false, "", cnonce, LoginAuth(FSeparator, FServerNonce, cnonce), GetVersionBanner());
    SendCommCommand(login);
  }
  void LoginAnswered(const typename Traits::LoginResponse& Command) {
    // A server that says no is left at once; one that does not say is taken at its word.
    if (Command.OKGiven && !Command.OK) {
      FHealthTimer->SetEnabled(false);
      Disconnect();
      return;
    }
    FLoggedIn = true;
    SendCommCommand(Traits::GetServerHealth::ClassRef());
    FHealthTimer->SetEnabled(true);
  }
  void HealthTick() {
    if (GetTicksElapsed(FLastHealthTick) > ProcessingHealthTimeout) {
      // Off first: while a connect hangs the tick must not restart the reconnect delay again and again.
      FHealthTimer->SetEnabled(false);
      Disconnect();
      ScheduleReconnect();
      return;
    }
    if (FLoggedIn) SendCommCommand(Traits::GetServerHealth::ClassRef());
  }
  void ScheduleReconnect() {
    if (FFreeing) return;
    FReconnectTimer->SetInterval(ProcessingReconnectDelay);
    FReconnectTimer->SetEnabled(true);
  }

  TLoginSeparatorSource FSeparatorSource;
  // The separator of the current attempt.
  std::string FSeparator;
  std::string FConnectionStatus;
  bool FInitialized = false;
  bool FLoggedIn = false;
  bool FTemporaryDisabled = false;
  bool FFreeing = false;
  std::string FServerNonce;
  typename Traits::Health FServerHealth{};
  uint32_t FLastHealthTick = 0;
  TSharedTimerRef FTemporaryDisabledTimer;
  TSharedTimerRef FReconnectTimer;
  TSharedTimerRef FHealthTimer;
};

// The bytes of a frame, copied; empty for a frame without data.
inline TBytes CopyFrameBytes(const void* Data, int32_t Len) {
  if (!Data || Len <= 0) return TBytes();
  const auto* bytes = static_cast<const uint8_t*>(Data);
  return TBytes(bytes, bytes + Len);
}

}  // namespace roamlens
