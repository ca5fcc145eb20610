/*
 * Connects the request and response core to one socket, a request timer and a deferred executor.
 * Socket events, timer expiry and posted steps each pass their news to the core, and then
 * RunActions carries out whatever the core queued in response: delivering a response, sending
 * bytes, opening, reopening or closing the connection, or posting a later send. The core never
 * touches the socket itself; every connection change goes through Open, Disconnect or SendStr
 * here.
 */
#include "UHTTPProtocolClient.h"

#include "UDeferredExecute.h"
#include "USocketThreads.h"
#include "USocketTypes.h"
#include "UTraducao.h"
#include "UWSocket.h"

namespace roamlens {

THTTPProtocol::THTTPProtocol(THTTPSocketType SocketType, TSharedTimerEngine* TimerEngine)
    : FSocketType(SocketType), FCore(*this), FExecutor(std::make_unique<TDeferredExecute>()),
      FTimer(CreateSharedTimer(TimerEngine)), FReadBuffer(std::make_unique<TBuffer>()) {
  // The core starts on port 80; SetPort replaces it.
  FCore.SetPort(80);
  // The core builds its messages through these hooks, from a text ID and from a socket error code.
  FCore.TranslateText = [](std::string_view id) { return GetTranslatedText(id); };
  FCore.DescribeSocketError = [](uint16_t code) { return SocketErrorDesc(code); };
  // The interval comes from the default timeout; Request sets it again, since SetRequestTimeout
  // only stores the value.
  FTimer->SetInterval(static_cast<int32_t>(FRequestTimeout));
  FTimer->SetOnTimer([this](TSharedTimer&) { HandleTimer(); });

  if (FSocketType == THTTPSocketType::hsNormal) {
    FSocket = std::make_unique<TTCPSocket>();
    FSocket->OnSessionConnected = [this](TBaseSocket*, uint16_t e) { HandleConnected(e); };
    FSocket->OnDataAvailable = [this](TBaseSocket*, uint16_t) { HandleDataAvailable(); };
    FSocket->OnSessionClosed = [this](TBaseSocket*, uint16_t e) { HandleClosed(e); };
  } else {
    FSocketThread = std::make_unique<TTCPSocketThread>();
    FSocketThread->SetBufferedMode(true);
    // Socket thread events come on a scheduler thread; the client's state stays on its own thread.
    FSocketThread->OnConnect = [this](TTCPSocketThread*, uint16_t e) { Post([this, e] { HandleConnected(e); }); };
    FSocketThread->OnDataAvailable = [this](TTCPSocketThread*, uint16_t) { Post([this] { HandleDataAvailable(); }); };
    FSocketThread->OnDisconnect = [this](TTCPSocketThread*, uint16_t e) { Post([this, e] { HandleClosed(e); }); };
  }
}

THTTPProtocol::~THTTPProtocol() {
  // The socket thread goes first: it waits for a running step, so nothing posts to the executor after.
  FSocketThread.reset();
  FSocket.reset();
  FTimer.reset();
  FExecutor.reset();
}

void THTTPProtocol::SetHost(std::string Value) { FCore.SetHost(std::move(Value)); }
void THTTPProtocol::SetPort(int32_t Value) { FCore.SetPort(Value); }

void THTTPProtocol::SetUseSSL(bool Value) {
  // Compared with the owner's setting: a redirect may have changed the scheme in use.
  if (Value == FCore.OwnerUseSSL()) return;
  FCore.SetUseSSL(Value);
  if (FSocket) FSocket->SetSslEnable(Value);
  if (FSocketThread) FSocketThread->SetUseSSL(Value);
}

void THTTPProtocol::SetUsername(std::string Value) {
  if (Value != FCore.UserName()) FCore.SetUsername(std::move(Value));
}

void THTTPProtocol::SetPassword(std::string Value) {
  if (Value != FCore.Password()) FCore.SetPassword(std::move(Value));
}

// Queues Step on the executor as a posted step rather than running it inside the current call.
void THTTPProtocol::Post(std::function<void()> Step) { FExecutor->Execute(std::move(Step), TExecuteType::etPost); }

bool THTTPProtocol::SocketConnected() const {
  // The constructor creates exactly one of the two sockets, so a null FSocket means the socket
  // thread is in use.
  return FSocket ? FSocket->IsConnected() : FSocketThread->IsConnected();
}

void THTTPProtocol::Request(THTTPRequestData Data) {
  FCore.StartRequest(std::move(Data));
  // The timer is stopped before its interval changes, so the full timeout counts from this
  // request.
  FTimer->Stop();
  FTimer->SetInterval(static_cast<int32_t>(FRequestTimeout));
  FTimer->Start();
  // Connecting or sending is posted, so it starts after Request returns to the caller.
  Post([this] { ConnectAndSend(); });
}

void THTTPProtocol::Disconnect() {
  if (FSocket) {
    FSocket->Close();
  } else {
    FSocketThread->Disconnect();
  }
}

void THTTPProtocol::DisconnectDelayed() {
  Post([this] { Disconnect(); });
}

void THTTPProtocol::ConnectAndSend() {
  // The core chooses between connecting and sending from the live connection state; its choice
  // comes back as actions.
  FCore.ConnectAndSend(SocketConnected());
  RunActions();
}

void THTTPProtocol::Open(const std::string& Host, int32_t Port, bool UseSSL, bool Reconnect) {
  if (FSocket) {
    FSocket->Addr = Host;
    FSocket->Port = std::to_string(Port);
    FSocket->SetSslEnable(UseSSL);
    if (!Reconnect) {
      FSocket->Connect();
      return;
    }
    // A plain socket is closed and a fresh connect-and-send is posted, leaving the core to ask for
    // the connection again; the socket thread reconnects by itself.
    FSocket->Close();
    Post([this] { ConnectAndSend(); });
    return;
  }
  FSocketThread->SetAddress(Host);
  FSocketThread->SetPort(Port);
  FSocketThread->SetUseSSL(UseSSL);
  if (Reconnect) {
    FSocketThread->Reconnect();
  } else {
    FSocketThread->Connect();
  }
}

void THTTPProtocol::HandleConnected(uint16_t ErrCode) {
  FCore.SocketConnected(ErrCode);
  // The core learns every result, while the owner hears only of a successful connect.
  if (ErrCode == 0 && OnConnected) OnConnected(this, 0);
  RunActions();
}

void THTTPProtocol::HandleDataAvailable() {
  FReadBuffer->ClearBuffer(false);
  const int32_t count = FSocket ? FSocket->Receive(FReadBuffer.get()) : FSocketThread->Receive(*FReadBuffer);
  // A zero or negative count reaches neither the owner nor the core, and queues no actions.
  if (count <= 0) return;
  if (OnDataReceived) OnDataReceived(this, count);
  FCore.DataReceived(FReadBuffer->Data(), FReadBuffer->Size());
  // The flag is true only when the buffer's physical size exceeds one TTCPSocket::ReceiveChunk.
  FReadBuffer->ClearBuffer(FReadBuffer->PhysicalSize() > TTCPSocket::ReceiveChunk);
  RunActions();
}

void THTTPProtocol::HandleClosed(uint16_t ErrCode) {
  // Read before SocketClosed, which may change it; a close caused by a reconnect is not reported
  // to the owner.
  const bool reconnecting = FCore.Reconnecting();
  FCore.SocketClosed();
  RunActions();
  if (!reconnecting && OnDisconnected) OnDisconnected(this, ErrCode);
}

void THTTPProtocol::HandleTimer() {
  // Stopped first, so the timer fires once per request until Request starts it again.
  FTimer->Stop();
  FCore.RequestTimerExpired();
  RunActions();
}

void THTTPProtocol::RunActions() {
  // A handler may feed the core again (a close fires at once); those actions run in their own pass.
  for (THTTPClientAction& a : FCore.TakeActions()) {
    switch (a.Kind) {
      case THTTPClientActionKind::akDeliver: {
        // Any delivery ends the request's timeout.
        FTimer->Stop();
        if (OnResponse) {
          // An empty body is passed as a null pointer with length 0; the bytes belong to the taken
          // action and live only for this call.
          const THTTPResponseData data{a.Data.empty() ? nullptr : a.Data.data(), static_cast<int32_t>(a.Data.size()),
                                       a.ForceUTF8};
          OnResponse(this, a.Header, data, a.DeliveryKind);
        }
        break;
      }
      case THTTPClientActionKind::akSend:
        if (FSocket) {
          FSocket->SendStr(a.Bytes);
        } else {
          FSocketThread->SendStr(a.Bytes);
        }
        break;
      case THTTPClientActionKind::akConnect:
        Open(a.Host, a.Port, a.UseSSL, false);
        break;
      case THTTPClientActionKind::akReconnect:
        Open(a.Host, a.Port, a.UseSSL, true);
        break;
      case THTTPClientActionKind::akDisconnect:
        Disconnect();
        break;
      case THTTPClientActionKind::akDisconnectDelayed:
        DisconnectDelayed();
        break;
      case THTTPClientActionKind::akSendRequestDelayed:
        // The send runs in a later step, which drains the actions it produces itself.
        Post([this] {
          FCore.SendRequest();
          RunActions();
        });
        break;
    }
  }
}

}  // namespace roamlens
