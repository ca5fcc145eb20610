#include "UTelvarisProtocolClient.h"

#include <string>

#include "UCommandFrames.h"
#include "UCommParams.h"
#include "USocketTypes.h"
#include "UWSocket.h"

namespace roamlens {

const char* const SParametersNotProvided = "Parameters not provided";

// ---- Received commands --------------------------------------------------------------------------

TReceivedCommand::TReceivedCommand(std::string ACommand, std::unique_ptr<TCommParams> AParams)
    : Command(std::move(ACommand)) {
  if (!AParams) throw Exception(SParametersNotProvided);
  Params = std::move(AParams);
  CommCommand = CreateCommandFromFrame(Command, *Params);
}

TReceivedCommand* TReceivedCommandList::Add(std::unique_ptr<TReceivedCommand> Entry) {
  std::lock_guard guard(FItems);
  TReceivedCommand* raw = Entry.get();
  FItems.Add(std::move(Entry));
  return raw;
}

bool TReceivedCommandList::Remove(const TReceivedCommand* Entry) { return Take(Entry) != nullptr; }

std::unique_ptr<TReceivedCommand> TReceivedCommandList::Take(const TReceivedCommand* Entry) {
  std::lock_guard guard(FItems);
  const int32_t index = FItems.IndexOf(Entry);
  if (index < 0) return nullptr;
  return FItems.Extract(index);
}

int32_t TReceivedCommandList::Count() {
  std::lock_guard guard(FItems);
  return FItems.Count();
}

void TReceivedCommandList::Clear() {
  std::lock_guard guard(FItems);
  FItems.Clear();
}

// ---- Client -------------------------------------------------------------------------------------

TCustomTelvarisProtocolClient::TCustomTelvarisProtocolClient()
    : FDeferred(std::make_unique<TDeferredExecute>()),
      FDispatcher(std::make_unique<TCommandDispatcherCentral>(this)) {
  FDispatcher->OnSendCommand = [this](std::string_view Command, TCommParams* Params) {
    return SendCommand(Command, Params);
  };
  FDispatcher->OnSendCommCommand = [this](TCommCommand& Command) { return SendCommCommand(Command); };
  FDispatcher->OnIsConnected = [this] { return IsConnected(); };
  FDispatcher->OnGetServer = [this](std::string& AHost, int32_t& APort) {
    AHost = Host;
    APort = Port;
  };
}

TCustomTelvarisProtocolClient::~TCustomTelvarisProtocolClient() {
  // The steps not run yet go first: none of them may find a half-freed client.
  FDeferred.reset();
  FDispatcher.reset();
  FSocket.reset();
  FReceivedCommands.Clear();
}

void TCustomTelvarisProtocolClient::Connect() {
  Disconnect();
  FDeferred->Execute([this] { ConnectStep(); }, TExecuteType::etPost);
}

void TCustomTelvarisProtocolClient::Disconnect() {
  FDeferred->Execute([this] { DisconnectStep(); }, TExecuteType::etPost);
}

void TCustomTelvarisProtocolClient::ConnectStep() {
  ClearReceiveBuffer();
  // The socket before is gone with its events; only the new one reaches this client.
  FSocket.reset();
  auto socket = std::make_unique<TTCPSocket>();
  TTCPSocket* const self = socket.get();
  socket->OnSessionConnected = [this, self](TBaseSocket*, uint16_t Error) {
    if (FSocket.get() == self) SocketConnected(Error);
  };
  socket->OnDataAvailable = [this, self](TBaseSocket*, uint16_t Error) {
    if (FSocket.get() == self) SocketDataAvailable(Error);
  };
  socket->OnDataSent = [this, self](TBaseSocket*, uint16_t Error) {
    if (FSocket.get() == self) SocketDataSent(Error);
  };
  socket->OnSessionClosed = [this, self](TBaseSocket*, uint16_t) {
    if (FSocket.get() == self) SocketClosed();
  };
  socket->OnError = [this, self](TBaseSocket*) {
    if (FSocket.get() == self) SocketError();
  };
  socket->OnBgException = [this, self](TBaseSocket*, const std::exception& E, bool& CanClose) {
    CanClose = false;
    if (FSocket.get() == self) SocketBgException(E);
  };
  socket->Addr = Host;
  socket->Port = std::to_string(Port);
  socket->SetSslEnable(UseSSL);
  FSocket = std::move(socket);
  FSocketClosed = false;

  // The owner hears of the attempt before anything the attempt reports: a connect can fail inside
  // the socket's Connect, and its error and disconnection must not come before their connecting.
  const std::weak_ptr<char> alive = FAlive;
  DoConnecting();
  if (alive.expired() || FSocket.get() != self) return;
  FSocket->Connect();
  if (alive.expired()) return;
  // A connect refused before it started (a port out of range, a socket that cannot be opened)
  // reports only an error; the owner still hears of the end of the attempt, as for any other
  // failed connect.
  if (FSocket.get() == self && !FSocketClosed && FSocket->GetState() == TSocketState::wsClosed) SocketClosed();
}

void TCustomTelvarisProtocolClient::DisconnectStep() {
  if (FDisconnecting) return;
  FDisconnecting = true;
  const std::weak_ptr<char> alive = FAlive;
  if (FSocket) {
    const bool wasConnected = FSocket->IsConnected();
    FSocket->Close();
    if (wasConnected) {
      DoDisconnected();
      if (alive.expired()) return;
      ClearReceiveBuffer();
    }
    FSocket.reset();
  }
  FDisconnecting = false;
}

bool TCustomTelvarisProtocolClient::IsConnected() const { return FSocket && FSocket->IsConnected(); }

bool TCustomTelvarisProtocolClient::HasPendingSendData() const { return FSocket && !FSocket->IsSendBufferEmpty(); }

bool TCustomTelvarisProtocolClient::SendCommMessage(const TBytes& CommMessage) {
  if (!IsConnected()) return false;
  const auto len = static_cast<int32_t>(CommMessage.size());
  return FSocket->Send(CommMessage.data(), len) == len;
}

bool TCustomTelvarisProtocolClient::SendCommand(std::string_view Command, TCommParams* Parameters) {
  return SendCommMessage(EncodeCommandFrame(Command, Parameters));
}

bool TCustomTelvarisProtocolClient::SendCommCommand(TCommCommand& Command) {
  return SendCommand(Command.CommandName(), &Command.GetParams());
}

bool TCustomTelvarisProtocolClient::SendCommCommand(TCommCommandClass Command) {
  return Command && SendCommand(Command->Name, nullptr);
}

// ---- Socket events ------------------------------------------------------------------------------

void TCustomTelvarisProtocolClient::SocketConnected(uint16_t Error) {
  if (Error != 0)
    DoError(Error, SocketErrorDesc(Error));
  else
    DoConnected();
}

void TCustomTelvarisProtocolClient::SocketDataAvailable(uint16_t Error) {
  if (Error != 0) {
    DoError(Error, SocketErrorDesc(Error));
    return;
  }
  FSocket->Receive(&FReceiveBuffer);
  ProcessReceiveBuffer();
}

void TCustomTelvarisProtocolClient::SocketDataSent(uint16_t Error) {
  if (Error != 0)
    DoError(Error, SocketErrorDesc(Error));
  else
    DoDataSent();
}

void TCustomTelvarisProtocolClient::SocketClosed() {
  FSocketClosed = true;
  if (FDisconnecting) return;
  const std::weak_ptr<char> alive = FAlive;
  DoDisconnected();
  if (alive.expired()) return;
  ClearReceiveBuffer();
}

void TCustomTelvarisProtocolClient::SocketError() {
  const uint16_t code = FSocket->LastError();
  DoError(code, SocketErrorDesc(code));
}

void TCustomTelvarisProtocolClient::SocketBgException(const std::exception& E) {
  try {
    DoError(FSocket->LastError(), E.what());
  } catch (...) {
    // An error handler that raises too must not make the socket layer close the connection.
  }
}

// ---- Frames -------------------------------------------------------------------------------------

void TCustomTelvarisProtocolClient::ProcessReceiveBuffer() {
  const std::weak_ptr<char> alive = FAlive;
  for (;;) {
    auto params = std::make_unique<TCommParams>();
    std::string name;
    const int32_t result =
        DecodeCommandFrame(FReceiveBuffer.Data(), static_cast<size_t>(FReceiveBuffer.Size()), name, *params);
    if (result == 0) return;
    if (result < 0) {
      // The stream cannot be resynchronised: what is buffered goes, the connection stays.
      FReceiveBuffer.ClearBuffer(false);
      return;
    }
    FReceiveBuffer.DeleteBuffer(result);
    std::unique_ptr<TReceivedCommand> entry;
    try {
      entry = std::make_unique<TReceivedCommand>(std::move(name), std::move(params));
    } catch (const std::exception& e) {
      // A command that cannot be built costs its own frame only: the frames behind it are cut now
      // rather than waiting for data that the server may never send.
      DoError(FSocket ? FSocket->LastError() : 0, e.what());
      if (alive.expired()) return;
      continue;
    }
    const TReceivedCommand* posted = FReceivedCommands.Add(std::move(entry));
    FDeferred->Execute([this, posted] { HandleReceivedCommand(posted); }, TExecuteType::etPost);
  }
}

void TCustomTelvarisProtocolClient::HandleReceivedCommand(const TReceivedCommand* Entry) {
  // Taken out before its handlers run, and freed when this step ends, whatever they do: a handler
  // may raise, or free the client together with its list.
  const std::unique_ptr<TReceivedCommand> entry = FReceivedCommands.Take(Entry);
  if (!entry) return;
  const std::weak_ptr<char> alive = FAlive;
  if (entry->CommCommand) {
    if (!HandleCommCommand(*entry->CommCommand) && !alive.expired()) DoCommCommand(*entry->CommCommand);
  } else {
    if (!HandleCommand(entry->Command, *entry->Params) && !alive.expired()) DoCommand(entry->Command, *entry->Params);
  }
}

// ---- Virtual handlers ---------------------------------------------------------------------------

void TCustomTelvarisProtocolClient::ClearReceiveBuffer() { FReceiveBuffer.ClearBuffer(false); }

void TCustomTelvarisProtocolClient::HandleError(int32_t ErrorCode, const std::string& ErrorMsg) {
  DoError(ErrorCode, ErrorMsg);
}

bool TCustomTelvarisProtocolClient::HandleCommand(const std::string&, TCommParams&) { return false; }

bool TCustomTelvarisProtocolClient::HandleCommCommand(TCommCommand&) { return false; }

void TCustomTelvarisProtocolClient::DoConnecting() {
  if (OnConnecting) OnConnecting(this);
}

void TCustomTelvarisProtocolClient::DoConnected() {
  if (OnConnected) OnConnected(this);
}

void TCustomTelvarisProtocolClient::DoDisconnected() {
  if (OnDisconnected) OnDisconnected(this);
}

void TCustomTelvarisProtocolClient::DoDataSent() {
  if (OnDataSent) OnDataSent(this);
}

void TCustomTelvarisProtocolClient::DoError(int32_t ErrorCode, const std::string& ErrorMsg) {
  if (OnError) OnError(this, ErrorCode, ErrorMsg);
}

void TCustomTelvarisProtocolClient::DoCommand(const std::string& Command, TCommParams& Params) {
  const std::weak_ptr<char> alive = FAlive;
  FDispatcher->DispatchCommand(Command, Params);
  if (!alive.expired() && OnCommand) OnCommand(this, Command, Params);
}

void TCustomTelvarisProtocolClient::DoCommCommand(TCommCommand& Command) {
  const std::weak_ptr<char> alive = FAlive;
  FDispatcher->DispatchCommCommand(Command);
  if (!alive.expired() && OnCommCommand) OnCommCommand(this, Command);
}

}  // namespace roamlens
