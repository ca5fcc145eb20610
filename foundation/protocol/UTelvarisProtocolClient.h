#pragma once
// The client side of the command protocol: connects to a server over TCP (optionally TLS), sends
// commands as frames, cuts the received stream into frames and hands each command, later, to virtual
// handlers and events on the client's own thread. The base of the product family's network clients,
// which add login, keep-alive and their own command handling.
//
// A client belongs to the thread that creates it (a thread that runs its message loop): connect,
// disconnect, socket events and command handling all run there, and it is used and freed there.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "UCommandDispatcher.h"
#include "UCommunicationLibrary.h"
#include "UDeferredExecute.h"
#include "USimpleLists.h"
#include "UTBuffer.h"

namespace roamlens {

class TTCPSocket;
class TBaseSocket;

extern const char* const SParametersNotProvided;  // "Parameters not provided"

// One received frame: its name, its parameters and, when the name is registered, the command made
// from them.
class TReceivedCommand {
public:
  // Raises SParametersNotProvided without parameters. The command is built with
  // CreateCommandFromFrame; an exception of its load reaches the caller.
  TReceivedCommand(std::string ACommand, std::unique_ptr<TCommParams> AParams);

  bool IsCommCommand() const { return CommCommand != nullptr; }

  std::string Command;
  std::unique_ptr<TCommParams> Params;
  std::unique_ptr<TCommCommand> CommCommand;
};

// The received commands waiting to be handled. Entries are appended by the frame cutting and taken
// out by the handling steps; each operation takes the list's lock.
class TReceivedCommandList {
public:
  TReceivedCommand* Add(std::unique_ptr<TReceivedCommand> Entry);
  // Takes the entry out of the list and frees it; false when it is not there.
  bool Remove(const TReceivedCommand* Entry);
  // Takes the entry out of the list and hands it over; nullptr when it is not there.
  std::unique_ptr<TReceivedCommand> Take(const TReceivedCommand* Entry);
  int32_t Count();
  void Clear();

private:
  TSimpleLockableObjectOwnerList<TReceivedCommand> FItems;
};

class TCustomTelvarisProtocolClient {
public:
  // Binds the dispatcher's services to this client. Call on the thread that will own it.
  TCustomTelvarisProtocolClient();
  // Drops the steps not yet run and the commands not yet handled; fires no event.
  virtual ~TCustomTelvarisProtocolClient();
  TCustomTelvarisProtocolClient(const TCustomTelvarisProtocolClient&) = delete;
  TCustomTelvarisProtocolClient& operator=(const TCustomTelvarisProtocolClient&) = delete;

  // The server; read when the connection step runs.
  std::string Host;
  int32_t Port = 0;
  bool UseSSL = false;

  // Disconnects, then connects: both are posted steps that run in the order of the calls.
  virtual void Connect();
  // Posted: closes the socket; fires OnDisconnected when it was connected.
  virtual void Disconnect();

  bool IsConnected() const;
  bool HasPendingSendData() const;

  // False when not connected; true when the socket took the whole message.
  bool SendCommMessage(const TBytes& CommMessage);
  virtual bool SendCommand(std::string_view Command, TCommParams* Parameters);
  // Sends the command's name with its GetParams; the command stays the caller's.
  virtual bool SendCommCommand(TCommCommand& Command);
  // Sends the class's name with no parameter block.
  virtual bool SendCommCommand(TCommCommandClass Command);

  TCommandDispatcherCentral& Dispatcher() { return *FDispatcher; }
  // Bytes received and not yet cut into frames.
  int32_t ReceiveBufferSize() const { return FReceiveBuffer.Size(); }
  // Cut frames whose handling has not run yet.
  int32_t PendingCommandCount() { return FReceivedCommands.Count(); }

  std::function<void(TCustomTelvarisProtocolClient* Sender)> OnConnecting;
  std::function<void(TCustomTelvarisProtocolClient* Sender)> OnConnected;
  std::function<void(TCustomTelvarisProtocolClient* Sender)> OnDisconnected;
  std::function<void(TCustomTelvarisProtocolClient* Sender)> OnDataSent;
  std::function<void(TCustomTelvarisProtocolClient* Sender, int32_t ErrorCode, const std::string& ErrorMsg)> OnError;
  std::function<void(TCustomTelvarisProtocolClient* Sender, const std::string& Command, TCommParams& Params)>
      OnCommand;
  std::function<void(TCustomTelvarisProtocolClient* Sender, TCommCommand& Command)> OnCommCommand;

protected:
  // Empties the receive buffer, keeping its memory.
  virtual void ClearReceiveBuffer();
  virtual void HandleError(int32_t ErrorCode, const std::string& ErrorMsg);
  // True when the command was handled here: the events then do not see it.
  virtual bool HandleCommand(const std::string& Command, TCommParams& Params);
  virtual bool HandleCommCommand(TCommCommand& Command);
  virtual void DoConnecting();
  virtual void DoConnected();
  virtual void DoDisconnected();
  virtual void DoDataSent();
  virtual void DoError(int32_t ErrorCode, const std::string& ErrorMsg);
  // Pass the command to the dispatcher, then fire the event.
  virtual void DoCommand(const std::string& Command, TCommParams& Params);
  virtual void DoCommCommand(TCommCommand& Command);

private:
  void ConnectStep();
  void DisconnectStep();
  void SocketConnected(uint16_t Error);
  void SocketDataAvailable(uint16_t Error);
  void SocketDataSent(uint16_t Error);
  void SocketClosed();
  void SocketError();
  void SocketBgException(const std::exception& E);
  void ProcessReceiveBuffer();
  void HandleReceivedCommand(const TReceivedCommand* Entry);

  std::unique_ptr<TDeferredExecute> FDeferred;
  TBuffer FReceiveBuffer;
  std::unique_ptr<TTCPSocket> FSocket;
  // The close of the current socket has been reported (or the socket never got going).
  bool FSocketClosed = false;
  bool FDisconnecting = false;
  TReceivedCommandList FReceivedCommands;
  std::unique_ptr<TCommandDispatcherCentral> FDispatcher;
  // Expires when the client is freed: a handler may free it, and the code behind the handler must
  // then not touch it.
  std::shared_ptr<char> FAlive = std::make_shared<char>();
};

}  // namespace roamlens
