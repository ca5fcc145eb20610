#pragma once
// Objects that know each other and are told when one of them goes away, and the command dispatcher
// built on them: a central that belongs to a protocol client and forwards every received command to
// the nodes subscribed to it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "UCommunicationLibrary.h"

namespace roamlens {

// An object that keeps a list of other linked objects (not owned) and tells them when it goes away.
class TLinkedObject {
public:
  // The object message a linked object sends while it is being destroyed.
  static constexpr int32_t ObjectMessageDestroying = 1;

  TLinkedObject() = default;
  // Unlinks itself from every linked object (SendUnlinkMessage(nullptr)).
  virtual ~TLinkedObject();
  TLinkedObject(const TLinkedObject&) = delete;
  TLinkedObject& operator=(const TLinkedObject&) = delete;

  // Sender goes away or lets go of this object: by default it leaves FLinks.
  virtual void Unlink(TLinkedObject* Sender);
  virtual void ObjectMessage(TLinkedObject* Sender, int32_t ID, void* Data);

  // Appends Other to this object's links (once); the link is one-way.
  void AddLink(TLinkedObject* Other);
  bool IsLinked(const TLinkedObject* Other) const;
  const std::vector<TLinkedObject*>& Links() const { return FLinks; }

  // CustomObject linked: its Unlink(this) runs (an exception is discarded) and it leaves FLinks; not
  // linked: nothing. nullptr: every linked object, the last first, and FLinks ends empty.
  void SendUnlinkMessage(TLinkedObject* CustomObject);
  // The same selection, calling ObjectMessage(this, ID, Data); FLinks stays as it is.
  void SendObjectMessage(int32_t ID, void* Data, TLinkedObject* CustomObject);

private:
  std::vector<TLinkedObject*> FLinks;
};

class TCommandDispatcherNode;
class TCustomTelvarisProtocolClient;

// Forwards each command its client receives to the subscribed nodes, in subscription order.
class TCommandDispatcherCentral : public TLinkedObject {
public:
  // Connection is the client that owns the central.
  explicit TCommandDispatcherCentral(TCustomTelvarisProtocolClient* Connection);
  // Tells every linked object that it goes away (object message 1) before unlinking.
  ~TCommandDispatcherCentral() override;

  TCustomTelvarisProtocolClient* Connection() const { return FConnection; }
  const std::vector<TCommandDispatcherNode*>& Nodes() const { return FNodes; }

  // Subscribes Node (linking both ways); a node that is subscribed already stays once.
  void AddNode(TCommandDispatcherNode* Node);

  void DispatchCommand(const std::string& Command, TCommParams& Params);
  void DispatchCommCommand(TCommCommand& Command);

  // The client's services, bound by the client: false or nothing while they are unset.
  bool SendCommand(std::string_view Command, TCommParams* Params) const;
  bool SendCommCommand(TCommCommand& Command) const;
  bool IsConnected() const;
  void GetServer(std::string& Host, int32_t& Port) const;

  std::function<bool(std::string_view Command, TCommParams* Params)> OnSendCommand;
  std::function<bool(TCommCommand& Command)> OnSendCommCommand;
  std::function<bool()> OnIsConnected;
  std::function<void(std::string& Host, int32_t& Port)> OnGetServer;

  // A node that goes away leaves the subscribers.
  void ObjectMessage(TLinkedObject* Sender, int32_t ID, void* Data) override;

private:
  TCustomTelvarisProtocolClient* const FConnection;
  std::vector<TCommandDispatcherNode*> FNodes;
};

// One subscriber of a central: receives the commands the central forwards.
class TCommandDispatcherNode : public TLinkedObject {
public:
  // Subscribes to Central when one is given.
  explicit TCommandDispatcherNode(TCommandDispatcherCentral* Central = nullptr);
  // Tells every linked object that it goes away (object message 1) before unlinking.
  ~TCommandDispatcherNode() override;

  TCommandDispatcherCentral* Central() const { return FCentral; }

  std::function<void(TCommandDispatcherNode* Sender, const std::string& Command, TCommParams& Params)> OnCommand;
  std::function<void(TCommandDispatcherNode* Sender, TCommCommand& Command)> OnCommCommand;

  // Its central going away leaves the node without one.
  void ObjectMessage(TLinkedObject* Sender, int32_t ID, void* Data) override;

private:
  friend class TCommandDispatcherCentral;
  TCommandDispatcherCentral* FCentral = nullptr;
};

}  // namespace roamlens
