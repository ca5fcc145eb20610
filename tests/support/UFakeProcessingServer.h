#pragma once
// A processing server as the client stacks expect to meet it, for tests only: it listens on
// 127.0.0.1 on a port the system picks, runs on the test thread's message loop, and speaks the
// login, health, keep-alive, session and frame-input exchanges of a command family named by a
// traits struct. What it answers, withholds or breaks is set by the test; every command it
// receives is kept per connection, in order.
//
// The traits struct names the command classes (LoginRequired, Login, LoginResponse,
// GetServerHealth, ServerHealth, Ping, CreateSession, CreateSessionResponse, SessionReady,
// SessionInputData, SessionInputDataResponse), the code types (CreateSessionResponseCode,
// SessionInputDataResponseCode, SessionError and their success values CreateOK, InputOK, SessionOK), the
// family's extra options (TExtraOptions) and the static functions
//   std::string Auth(APIKey, Separator, NOnce, CNOnce)
//   std::unique_ptr<LoginResponse> LoginAnswer(Server&, bool OK)
//   std::unique_ptr<ServerHealth> HealthAnswer(double Load)
//   bool HandleOther(TFakeProcessingServer<Traits>&, TFakeProcessingConnection<Traits>&, TCommCommand&)
// The last one answers the family's own requests; true when it handled the command.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "UBaseTypes.h"
#include "UCommunicationLibrary.h"
#include "UFuncoesCrypt.h"
#include "UTelvarisProtocolServer.h"
#include "UTicks.h"
#include "UVersion.h"

namespace roamlens::testkit {

template <class Traits>
class TFakeProcessingServer;

// A session reply whose codes travel as the texts given, member names or not (an empty text leaves
// the parameter out), as a server of another version or a broken one may send them.
template <class TReply>
class TNamedCodesReply : public TReply {
public:
  TNamedCodesReply(std::string AName, std::string AResponseCode, std::string ASessionErrorCode)
      : FResponseCode(std::move(AResponseCode)), FSessionErrorCode(std::move(ASessionErrorCode)) {
    this->Name = std::move(AName);
  }
  bool SaveParams(TCommParams& Params) const override {
    Params.CreateStringParam("Name", this->Name);
    if (!FResponseCode.empty()) Params.CreateStringParam("ResponseCode", FResponseCode);
    if (!FSessionErrorCode.empty()) Params.CreateStringParam("SessionErrorCode", FSessionErrorCode);
    return true;
  }

private:
  std::string FResponseCode, FSessionErrorCode;
};

// The reply of class TReply; with CodeText, its "ResponseCode" travels as that text.
template <class TReply, class TCode, class TError>
std::unique_ptr<TCommCommand> SessionReply(std::string Name, TCode Code, TError Error,
                                           const std::optional<std::string>& CodeText) {
  if (CodeText)
    return std::make_unique<TNamedCodesReply<TReply>>(std::move(Name), *CodeText, std::string(EnumToName(Error)));
  return std::make_unique<TReply>(std::move(Name), Code, Error);
}

// What one accepted connection received, kept after the connection is gone.
struct TFakeConnectionLog {
  std::vector<std::string> Commands;  // names, in arrival order
  std::vector<TBytes> Blocks;         // the parameter block of each, as received
  std::string NOnce;                  // the nonce the server sent
  bool LoggedIn = false;
  bool Closed = false;
  int32_t WithheldInputs = 0;         // input frames left unanswered
};

template <class Traits>
class TFakeProcessingConnection : public TCustomTelvarisProtocolServerClientConnection {
public:
  TFakeProcessingConnection(TServerSocketClient* Socket, TFakeProcessingServer<Traits>& Server,
                            std::shared_ptr<TFakeConnectionLog> Log)
      : TCustomTelvarisProtocolServerClientConnection(Socket), FServer(Server), FLog(std::move(Log)) {
    // While the server's reading is paused, what arrives stays unread in the socket layer, and
    // once its hold and the system's buffers are full the client's writes stall.
    FRead = std::move(Socket->OnDataAvailable);
    Socket->OnDataAvailable = [this](TServerSocketClient* S, uint16_t Error) {
      if (FServer.ReadingPaused()) {
        FUnread = true;
        return;
      }
      FRead(S, Error);
    };
  }
  ~TFakeProcessingConnection() override {
    FLog->Closed = true;
    FServer.Forget(this);
  }

  void AfterConstruction() override { FServer.Accepted(*this); }
  TFakeConnectionLog& Log() { return *FLog; }
  // Reads what arrived while reading was paused; nothing new may be announced for it.
  void ReadWaiting() {
    if (!FUnread) return;
    FUnread = false;
    FRead(ClientSocket(), 0);
  }

protected:
  void DoCommCommand(TCommCommand& Command) override {
    FLog->Commands.emplace_back(Command.CommandName());
    TCommParams params;
    Command.SaveParams(params);
    FLog->Blocks.push_back(params.Serialize());
    FServer.Handle(*this, Command);
  }

private:
  TFakeProcessingServer<Traits>& FServer;
  std::shared_ptr<TFakeConnectionLog> FLog;
  std::function<void(TServerSocketClient*, uint16_t)> FRead;
  bool FUnread = false;
};

template <class Traits>
class TFakeProcessingServer {
public:
  using TConnection = TFakeProcessingConnection<Traits>;
  enum class TReadyMode { Immediately, AfterDelay, Never };

  // Behaviour; may be changed at any time, the next exchange follows it.
  struct TOptions {
    std::string Version = GetVersionBanner();  // the banner sent with the nonce
    std::string Separator;                     // the login digest's separator; tests set their own
    std::set<std::string> APIKeys;             // keys that log in
    double HealthLoad = 0;                     // sent as the average CPU usage
    typename Traits::CreateSessionResponseCode CreateCode = Traits::CreateOK;
    typename Traits::SessionError CreateError = Traits::SessionOK;
    TReadyMode Ready = TReadyMode::Immediately;
    uint32_t ReadyDelayMs = 0;                 // for AfterDelay, in ticks of GetTickCount
    std::optional<std::string> CreateCodeText; // set: the create reply's code travels as this text
    typename Traits::SessionInputDataResponseCode InputCode = Traits::InputOK;
    typename Traits::SessionError InputError = Traits::SessionOK;
    std::optional<std::string> InputCodeText;  // set: the input reply's code travels as this text
    bool WithholdInput = false;                // input frames get no answer
    bool Mute = false;                         // new connections get nothing, not even the nonce
    bool RefuseLogin = false;                  // every login is answered with OK false
    bool WithholdLogin = false;                // logins get no answer
    bool StopHealth = false;                   // health requests get no answer
    int32_t ReceiveBufferSize = 0;             // system receive buffer of new connections; 0 leaves it
    typename Traits::TExtraOptions Extra;
  };

  TFakeProcessingServer() {
    FServer = std::make_unique<TCustomTelvarisProtocolServer>();
    FServer->BindAddressV4 = "127.0.0.1";
    FServer->BindAddressV6 = "";
    FServer->SetConnectionClass([this](TServerSocketClient* Socket) {
      FLogs.push_back(std::make_shared<TFakeConnectionLog>());
      FLive.push_back(nullptr);
      return std::make_unique<TConnection>(Socket, *this, FLogs.back());
    });
    FServer->SetActive(true);
  }
  ~TFakeProcessingServer() { FServer.reset(); }
  TFakeProcessingServer(const TFakeProcessingServer&) = delete;
  TFakeProcessingServer& operator=(const TFakeProcessingServer&) = delete;

  TOptions Options;

  uint16_t Port() const { return FServer->ListeningPort(); }
  // Connections accepted so far, gone ones included; Log(i) is the i-th.
  int32_t Connections() const { return static_cast<int32_t>(FLogs.size()); }
  TFakeConnectionLog& Log(int32_t Index) { return *FLogs.at(static_cast<size_t>(Index)); }
  const std::vector<std::string>& Received(int32_t Index) { return Log(Index).Commands; }
  // Of connection Index, how many commands of that name arrived.
  int32_t Count(int32_t Index, std::string_view Name) {
    int32_t n = 0;
    for (const std::string& c : Log(Index).Commands) n += c == Name ? 1 : 0;
    return n;
  }
  bool IsLive(int32_t Index) const { return FLive.at(static_cast<size_t>(Index)) != nullptr; }

  // Sends to connection Index when it is still open; false otherwise.
  bool Send(int32_t Index, std::unique_ptr<TCommCommand> Command) {
    TConnection* connection = FLive.at(static_cast<size_t>(Index));
    if (!connection) return false;
    connection->SendCommCommand(std::move(Command));
    return true;
  }
  bool SendPing(int32_t Index) { return Send(Index, std::make_unique<typename Traits::Ping>()); }
  // Closes connection Index as the server would drop a client.
  void Close(int32_t Index) {
    if (TConnection* connection = FLive.at(static_cast<size_t>(Index))) connection->Close();
  }
  // Stops listening; open connections stay.
  void StopListening() { FServer->SetActive(false); }
  // Stops reading every connection, as a server too busy to take its input; resuming reads
  // what waits and handles it in arrival order.
  void PauseReading() { FReadingPaused = true; }
  void ResumeReading() {
    FReadingPaused = false;
    for (TConnection* connection : std::vector<TConnection*>(FLive))
      if (connection) connection->ReadWaiting();
  }
  bool ReadingPaused() const { return FReadingPaused; }
  // Nothing of the server's is left to go out: every open connection has written all it was
  // given. What arrives is read by a ready handler of the loop, so a loop with no handler ready and
  // an idle server have nothing left to read or answer (while reading is paused, what waits stays
  // unread by design).
  bool Idle() const {
    for (TConnection* connection : FLive)
      if (connection && !connection->ClientSocket()->IsSendBufferEmpty()) return false;
    return true;
  }

  // Sends the session-ready notices whose delay has run out by GetTickCount (tests call it after
  // moving the manual clock).
  void SendDue() {
    const uint32_t now = GetTickCount();
    std::vector<TPendingReady> keep;
    for (TPendingReady& p : FPendingReady) {
      if (static_cast<int32_t>(now - p.Due) >= 0)
        Send(p.Connection, std::make_unique<typename Traits::SessionReady>(p.Name));
      else
        keep.push_back(std::move(p));
    }
    FPendingReady = std::move(keep);
  }
  size_t PendingReady() const { return FPendingReady.size(); }

  // ---- Called by the connections ----
  void Accepted(TConnection& Connection) {
    const int32_t index = IndexOf(Connection.Log());
    FLive.at(static_cast<size_t>(index)) = &Connection;
    if (Options.ReceiveBufferSize > 0) Connection.ClientSocket()->SetReceiveBufferSize(Options.ReceiveBufferSize);
    if (Options.Mute) return;
    Connection.Log().NOnce = GenerateNonce();
    Connection.SendCommCommand(
        std::make_unique<typename Traits::LoginRequired>(Connection.Log().NOnce, Options.Version));
  }
  void Forget(TConnection* Connection) {
    for (size_t i = 0; i < FLive.size(); ++i)
      if (FLive[i] == Connection) FLive[i] = nullptr;
  }
  void Handle(TConnection& Connection, TCommCommand& Command) {
    if (Options.Mute) return;
    const int32_t index = IndexOf(Connection.Log());
    if (auto* login = dynamic_cast<typename Traits::Login*>(&Command)) {
      bool ok = false;
      if (!Options.RefuseLogin && !Options.Separator.empty())
        for (const std::string& key : Options.APIKeys)
          ok = ok || Traits::Auth(key, Options.Separator, Connection.Log().NOnce, login->CNOnce) == login->Auth;
      Connection.Log().LoggedIn = ok;
      if (!Options.WithholdLogin) Connection.SendCommCommand(Traits::LoginAnswer(*this, ok));
    } else if (dynamic_cast<typename Traits::GetServerHealth*>(&Command)) {
      if (!Options.StopHealth) Connection.SendCommCommand(Traits::HealthAnswer(Options.HealthLoad));
    } else if (auto* create = dynamic_cast<typename Traits::CreateSession*>(&Command)) {
      Connection.SendCommCommand(SessionReply<typename Traits::CreateSessionResponse>(
          create->Name, Options.CreateCode, Options.CreateError, Options.CreateCodeText));
      if (Options.CreateCode != Traits::CreateOK || Options.CreateError != Traits::SessionOK ||
          Options.CreateCodeText)
        return;
      if (Options.Ready == TReadyMode::Immediately)
        Connection.SendCommCommand(std::make_unique<typename Traits::SessionReady>(create->Name));
      else if (Options.Ready == TReadyMode::AfterDelay)
        FPendingReady.push_back({index, create->Name, GetTickCount() + Options.ReadyDelayMs});
    } else if (auto* input = dynamic_cast<typename Traits::SessionInputData*>(&Command)) {
      if (Options.WithholdInput) {
        ++Connection.Log().WithheldInputs;
        return;
      }
      Connection.SendCommCommand(SessionReply<typename Traits::SessionInputDataResponse>(
          input->Name, Options.InputCode, Options.InputError, Options.InputCodeText));
    } else {
      Traits::HandleOther(*this, Connection, Command);
    }
  }

private:
  struct TPendingReady {
    int32_t Connection;
    std::string Name;
    uint32_t Due;
  };

  int32_t IndexOf(const TFakeConnectionLog& Log) const {
    for (size_t i = 0; i < FLogs.size(); ++i)
      if (FLogs[i].get() == &Log) return static_cast<int32_t>(i);
    return -1;
  }

  std::vector<std::shared_ptr<TFakeConnectionLog>> FLogs;
  std::vector<TConnection*> FLive;
  std::vector<TPendingReady> FPendingReady;
  bool FReadingPaused = false;
  // Last: freed first, while the logs its connections write to still exist.
  std::unique_ptr<TCustomTelvarisProtocolServer> FServer;
};

}  // namespace roamlens::testkit
