#pragma once
// What the LPR and analytics clients managers do alike: one logged-in session per known processing
// server, the choice of the server that gets the work by its reported load, a move to a clearly
// lighter server that switches over only once the new server reports its session ready (so the
// work goes on meanwhile), failing servers left out for a while, and the removal of sessions that
// nobody feeds. The family's manager derives from it, feeds the current server and passes its
// results on. Lives on the thread that creates it; no lock is taken.
//
// TSession is the family's session class: a TProcessingServerClient that also offers
//   void CreateSession(); void DeleteSession();
//   static bool CreationSucceeded(ResponseCode, SessionErrorCode);
//   the events OnInputDataTimeout, OnCreateSessionResponse(Sender, Name, ResponseCode,
//   SessionErrorCode) and OnSessionReady(Sender, Name).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UDeferredExecute.h"
#include "USimpleLists.h"
#include "UText.h"
#include "UTicks.h"
#include "UTimers.h"

namespace roamlens {

inline constexpr int32_t ProcessingSessionManagementMinInterval = 30000;
inline constexpr int32_t ProcessingSessionManagementMaxInterval = 299999;

// Whether a candidate of load CandidateLoad should replace a running best of load BestLoad: the
// margin needed shrinks as the running best gets busier (95 and above: 10 points, 80 and above: 20,
// below: 30); on the margin itself the running best stays.
bool ProcessingCandidateBeatsBest(double BestLoad, double CandidateLoad);

// Gives the next re-evaluation interval of a manager, in milliseconds.
using TIntervalSource = std::function<int32_t()>;
// A source of its own: uniform over 30000..299999 ms.
TIntervalSource RandomSessionManagementInterval();

// A server takes work while its session is connected, logged in and not put aside.
template <class TSession>
bool IsEligibleServer(const TSession& Session) {
  return Session.IsConnected() && Session.Initialized() && !Session.TemporaryDisabled();
}

// The running best starts as Current (whatever its state) and is replaced, in list order, by each
// eligible session that beats it by the margin; may be nullptr, or an ineligible Current.
template <class TSession>
TSession* GetBestServer(TSession* Current, const TSimpleObjectOwnerList<TSession>& Clients) {
  TSession* best = Current;
  for (int32_t i = 0; i < Clients.Count(); ++i) {
    TSession* candidate = Clients.Object(i);
    if (candidate == best || !IsEligibleServer(*candidate)) continue;
    if (!best || ProcessingCandidateBeatsBest(best->ServerHealth().AverageGlobalCPUUsage,
                                              candidate->ServerHealth().AverageGlobalCPUUsage))
      best = candidate;
  }
  return best;
}

// The sessions of a manager, in the order their servers were added; removing one frees it.
template <class TSession>
class TProcessingSessionList : public TSimpleObjectOwnerList<TSession> {
public:
  // Index of the first session on Address (letter case ignored) and Port, or -1.
  int32_t Locate(const std::string& Address, int32_t Port) const {
    for (int32_t i = 0; i < this->Count(); ++i) {
      const TSession* session = this->Object(i);
      if (session->Port == Port && AnsiSameText(session->Host, Address)) return i;
    }
    return -1;
  }
};

// One-shot: gives up a move whose server never reports ready when its time runs out, rather than
// at the next re-evaluation minutes later.
class TPendingMoveCheck {
public:
  TPendingMoveCheck(TSharedTimerEngine* Engine, uint32_t Timeout, std::function<void()> OnDue);
  ~TPendingMoveCheck();
  TPendingMoveCheck(const TPendingMoveCheck&) = delete;
  TPendingMoveCheck& operator=(const TPendingMoveCheck&) = delete;

  // Fires once, when Timeout has passed since StartTick (at once when it already has).
  void Arm(uint32_t StartTick);
  void Disarm();
  bool Armed() const { return FTimer->Enabled(); }

private:
  uint32_t FTimeout;
  TSharedTimerRef FTimer;
};

template <class TSession>
class TProcessingClientsManager {
public:
  TProcessingClientsManager(const TProcessingClientsManager&) = delete;
  TProcessingClientsManager& operator=(const TProcessingClientsManager&) = delete;

  // Nothing when the server is not known. The current server leaves at once (the server changed),
  // and a move to the best remaining one starts.
  void RemoveHost(const std::string& Address, int32_t Port) {
    const TDeferFrees busy(*this);
    const int32_t index = FClients.Locate(Address, Port);
    if (index < 0) return;
    TSession* session = FClients.Object(index);
    InvalidateServer(session, true);
    // The listeners of the change may have dropped the server, or others before it in the list.
    if (FClients.IndexOf(session) >= 0) ServerLeaving(session);
    const int32_t at = FClients.IndexOf(session);
    if (at < 0) return;
    Retire(FClients.Extract(at));
    Forget(session);
    UpdateConnectionStatus();
    ManageSession(true);
  }
  // Drops every server without reporting a change of server.
  void ClearHosts() {
    const TDeferFrees busy(*this);
    FCurrentServer = nullptr;
    DropMove();
    RetireAll();
    UpdateConnectionStatus();
    ManageSession(true);
  }

  // Frames that arrived while no server was current.
  int32_t LostFrames() const { return FLostFrames; }
  TSession* CurrentServer() const { return FCurrentServer; }
  // The server being moved to; nullptr when no move is pending.
  TSession* NewServer() const { return FNewServer; }
  const TProcessingSessionList<TSession>& Clients() const { return FClients; }
  // What keeps the servers from being reached (the first session's connection status that is not
  // empty); empty when nothing does.
  const std::string& ConnectionStatus() const { return FConnectionStatus; }
  int32_t SessionManagementInterval() const { return FSessionManagementTimer->Interval(); }

protected:
  // A move must be ready within ReadyTimeout ms. Without IntervalSource a source of this manager's
  // own gives 30000..299999 ms.
  TProcessingClientsManager(TSharedTimerEngine* Engine, TIntervalSource IntervalSource, uint32_t ReadyTimeout)
      : FTimerEngine(Engine),
        FIntervalSource(IntervalSource ? std::move(IntervalSource) : RandomSessionManagementInterval()),
        FReadyTimeout(ReadyTimeout),
        FSessionManagementTimer(CreateSharedTimer(Engine)),
        FMoveCheck(Engine, ReadyTimeout, [this] { ManageSession(true); }),
        FExecutor(std::make_unique<TDeferredExecute>()) {
    FSessionManagementTimer->SetOnTimer([this](TSharedTimer&) {
      ManageSession(true);
      FSessionManagementTimer->SetInterval(FIntervalSource());
    });
    FSessionManagementTimer->SetInterval(FIntervalSource());
    FSessionManagementTimer->SetEnabled(true);
  }
  // The family's destructor calls DropSessions first, while its ServerLeaving can still run.
  virtual ~TProcessingClientsManager() {
    FExecutor.reset();
    ReleaseSharedTimer(FSessionManagementTimer);
    FCurrentServer = nullptr;
    FNewServer = nullptr;
    FClients.Clear();
    FRetired.clear();
  }

  // The current server changed (it may be none now).
  virtual void DoServerChanged() = 0;
  virtual void DoConnectionStatusChanged() = 0;
  // Server stops being the current one, or is dropped: nothing it sends any more is passed on.
  virtual void ServerLeaving(TSession* /*Server*/) {}

  TSharedTimerEngine* TimerEngine() const { return FTimerEngine; }

  // Held for the whole of a call that may fire an event, the family's or a session's: a session
  // dropped meanwhile stays allocated until the loop frees it after the call, so that what the
  // call still holds of it can be checked against the list instead of being read after free.
  class TDeferFrees {
  public:
    explicit TDeferFrees(TProcessingClientsManager& Owner) : FDepth(Owner.FBusyDepth) { ++FDepth; }
    ~TDeferFrees() { --FDepth; }
    TDeferFrees(const TDeferFrees&) = delete;
    TDeferFrees& operator=(const TDeferFrees&) = delete;

  private:
    int32_t& FDepth;
  };

  // Wraps a handler of an event of a session: it runs only while that session is listed, and a
  // session dropped meanwhile (its own among them) is freed after the handler, by the loop.
  template <class Handler>
  auto FromSession(Handler Body) {
    return [this, Body = std::move(Body)](auto* Sender, auto&&... Args) {
      auto* session = static_cast<TSession*>(Sender);
      if (FClients.IndexOf(session) < 0) return;
      const TDeferFrees busy(*this);
      Body(session, std::forward<decltype(Args)>(Args)...);
    };
  }

  // Nothing when the server is known. Otherwise wires the shared events of Session (the family
  // wires its own first), lists it and connects it. The choice runs when it logs in.
  void AddSession(std::unique_ptr<TSession> Owned, const std::string& Address, int32_t Port, bool SSL) {
    const TDeferFrees busy(*this);
    if (FClients.Locate(Address, Port) >= 0) return;
    TSession* session = Owned.get();
    session->OnInitialized = FromSession([this](TSession*) { ManageSession(false); });
    session->OnTemporaryDisabledEnabled = FromSession([this](TSession*) { ManageSession(true); });
    session->OnDisconnected = FromSession([this](TSession* Sender) {
      if (Sender != FCurrentServer && Sender != FNewServer) return;
      InvalidateServer(Sender, true);
      ManageSession(true);
    });
    session->OnInputDataTimeout = FromSession([this](TSession* Sender) {
      InvalidateServer(Sender, true);
      ManageSession(true);
    });
    session->OnStatusChanged = FromSession([this](TSession*) { UpdateConnectionStatus(); });
    session->OnCreateSessionResponse = FromSession([this](TSession* Sender, const std::string&, auto ResponseCode,
                                                          auto SessionErrorCode) {
      HandleOnCreateSessionResponse(Sender, TSession::CreationSucceeded(ResponseCode, SessionErrorCode));
    });
    session->OnSessionReady = FromSession([this](TSession* Sender, const std::string&) { HandleOnSessionReady(Sender); });
    session->Host = Address;
    session->Port = Port;
    session->UseSSL = SSL;
    // Listed first: what the connection attempt reports finds the session among the others.
    FClients.Add(std::move(Owned));
    session->Connect();
  }

  // A frame for the servers: the pending one takes it first (and may become current on it), then
  // the current one; without a current server it is counted as lost.
  template <class Feed>
  void FeedServers(Feed&& Input) {
    const TDeferFrees busy(*this);
    if (FNewServer) {
      Input(*FNewServer);
      ExchangeServers();
    }
    if (FCurrentServer)
      Input(*FCurrentServer);
    else
      ++FLostFrames;
  }

  // Frees every session; for the family's destructor.
  void DropSessions() {
    {
      const TDeferFrees busy(*this);
      FCurrentServer = nullptr;
      DropMove();
      RetireAll();
    }
    FClients.Clear();
    FRetired.clear();
  }

private:
  // Takes every session out of the list first, then tells the family each one leaves: what the
  // family's listeners do to the manager meanwhile no longer meets them. Within a TDeferFrees.
  void RetireAll() {
    std::vector<TSession*> leaving;
    leaving.reserve(static_cast<size_t>(FClients.Count()));
    for (int32_t i = 0; i < FClients.Count(); ++i) leaving.push_back(FClients.Object(i));
    while (FClients.Count() > 0) Retire(FClients.Extract(FClients.Count() - 1));
    for (TSession* session : leaving) ServerLeaving(session);
  }

  // Session has just been taken out of the list. Only a listener that ran while it was still listed
  // can have chosen it again: the move to it ends, and as the current server it leaves.
  void Forget(TSession* Session) {
    if (Session == FNewServer) DropMove();
    if (Session != FCurrentServer) return;
    FCurrentServer = nullptr;
    ServerLeaving(Session);
    DoServerChanged();
  }

  void DropMove() {
    FNewServer = nullptr;
    FNewServerTick = 0;
    FNewServerReady = false;
    FMoveCheck.Disarm();
  }

  void ManageSession(bool CanChangeToBestServer) {
    const TDeferFrees busy(*this);
    if (FNewServer && GetTicksElapsed(FNewServerTick) >= FReadyTimeout) InvalidateServer(FNewServer, true);
    TSession* best = GetBestServer(FCurrentServer, FClients);
    if (!best || best == FCurrentServer) return;
    if (FNewServer) {
      // Still within its time: look again when it runs out.
      FMoveCheck.Arm(FNewServerTick);
      return;
    }
    if (!CanChangeToBestServer && FCurrentServer && IsEligibleServer(*FCurrentServer)) return;
    FNewServer = best;
    FNewServerTick = GetTickCount();
    FNewServerReady = false;
    FMoveCheck.Arm(FNewServerTick);
    best->CreateSession();
  }

  void ExchangeServers() {
    if (!FNewServerReady) return;
    TSession* old = FCurrentServer;
    if (old) {
      old->DeleteSession();
      ServerLeaving(old);
    }
    FCurrentServer = FNewServer;
    FNewServer = nullptr;
    FNewServerTick = 0;
    FNewServerReady = false;
    FMoveCheck.Disarm();
    DoServerChanged();
  }

  // Never re-enables a server: one already put aside keeps its period. Runs within a TDeferFrees.
  void InvalidateServer(TSession* Server, bool TemporaryDisable) {
    if (Server == FCurrentServer) {
      FCurrentServer = nullptr;
      ServerLeaving(Server);
      DoServerChanged();
      // The listeners may have dropped the server meanwhile, or chosen it again for a move while it
      // still looked usable.
      if (FClients.IndexOf(Server) < 0) return;
      if (Server == FNewServer) DropMove();
    } else if (Server == FNewServer) {
      DropMove();
    }
    Server->SetTemporaryDisabled(TemporaryDisable || Server->TemporaryDisabled());
  }

  void HandleOnCreateSessionResponse(TSession* Sender, bool Created) {
    if (Sender != FCurrentServer && Sender != FNewServer) {
      // A session nobody wants any more.
      Sender->DeleteSession();
      return;
    }
    if (!Created) {
      InvalidateServer(Sender, true);
      ManageSession(true);
    }
  }

  void HandleOnSessionReady(TSession* Sender) {
    if (Sender == FNewServer) {
      FNewServerReady = true;
      ExchangeServers();
    } else if (Sender != FCurrentServer) {
      Sender->DeleteSession();
    }
    // A ready report from the current server itself only confirms the session it already has.
  }

  void UpdateConnectionStatus() {
    std::string status;
    for (int32_t i = 0; i < FClients.Count() && status.empty(); ++i) status = FClients.Object(i)->ConnectionStatus();
    if (status == FConnectionStatus) return;
    FConnectionStatus = std::move(status);
    DoConnectionStatusChanged();
  }

  // A session taken out of the list (always within a TDeferFrees): the loop frees it after the call.
  void Retire(std::unique_ptr<TSession> Session) {
    FRetired.push_back(std::move(Session));
    FExecutor->Execute([this] { FreeRetired(); });
  }
  void FreeRetired() {
    if (FRetired.empty()) return;
    if (FBusyDepth > 0) {
      FExecutor->Execute([this] { FreeRetired(); });
      return;
    }
    FRetired.clear();
  }

  TSharedTimerEngine* FTimerEngine;
  TIntervalSource FIntervalSource;
  uint32_t FReadyTimeout;
  int32_t FLostFrames = 0;
  TSession* FCurrentServer = nullptr;
  TSession* FNewServer = nullptr;
  uint32_t FNewServerTick = 0;
  bool FNewServerReady = false;
  // Calls running that defer frees (TDeferFrees).
  int32_t FBusyDepth = 0;
  std::string FConnectionStatus;
  TSharedTimerRef FSessionManagementTimer;
  TPendingMoveCheck FMoveCheck;
  std::vector<std::unique_ptr<TSession>> FRetired;
  TProcessingSessionList<TSession> FClients;
  std::unique_ptr<TDeferredExecute> FExecutor;
};

}  // namespace roamlens
