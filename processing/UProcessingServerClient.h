#pragma once
// What the connection to a processing server (LPR or analytics) does the same way in either family:
// the login handshake with the configured separator, the answer to keep-alive probes, a health
// poll that also drops a silent server (counted from the connection attempt, so a server that never
// logs the client in is dropped too), reconnection 15000 ms after every disconnection, and a
// temporary disable that ends by itself. The family's command classes come from Traits:
//   LoginRequired, Login, LoginResponse (with OKGiven), GetServerHealth, ServerHealth (with the
//   record ServerHealth), Health (that record's type), Ping, Pong, and
//   static std::string ReadSeparator().
// Self is the family's client class, the Sender of every event. Lives on the thread that creates
// it; its timers and handlers run there.

#include <cstdint>
#include <functional>
#include <string>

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

template <class Self, class Traits>
class TProcessingServerClient : public TCustomTelvarisProtocolClient {
public:
  using TNotifyEvent = std::function<void(Self* Sender)>;

  // Reads the login separator from the settings; without one the client never connects. Timers run
  // on Engine (default: the process-wide one).
  explicit TProcessingServerClient(TSharedTimerEngine* Engine)
      : FSeparator(Traits::ReadSeparator()),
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
  bool LoginSeparatorConfigured() const { return !FSeparator.empty(); }
  // Empty while nothing stands in the way of connecting.
  std::string StatusText() const { return LoginSeparatorConfigured() ? std::string() : SLoginSeparatorNotConfigured; }

  // Clears Initialized, then connects (nothing without a login separator).
  void Connect() override {
    // Without the separator every login would fail: the client stays away and says why.
    if (!LoginSeparatorConfigured()) return;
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

protected:
  // The login digest of the family from the server's and the client's nonce.
  virtual std::string LoginAuth(const std::string& Separator, const std::string& NOnce,
                                const std::string& CNOnce) const = 0;

  // The keep-alive, health and login commands; true when Command was one of them.
  bool HandleLoginCommand(TCommCommand& Command) {
    if (dynamic_cast<typename Traits::Ping*>(&Command)) {
      SendCommCommand(Traits::Pong::ClassRef());
    } else if (auto* health = dynamic_cast<typename Traits::ServerHealth*>(&Command)) {
      FLastHealthTick = GetTickCount();
      FServerHealth = health->ServerHealth;
      if (!FInitialized) {
        FInitialized = true;
        DoInitialized();
      }
    } else if (auto* required = dynamic_cast<typename Traits::LoginRequired*>(&Command)) {
      LoginRequired(*required);
    } else if (auto* answer = dynamic_cast<typename Traits::LoginResponse*>(&Command)) {
      LoginAnswered(*answer);
    } else {
      return false;
    }
    return true;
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

private:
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

  std::string FSeparator;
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
