/*
 * Links objects one way each and, through AddNode, both ways between a central and its nodes, so
 * either side learns when the other goes away. A derived destructor first sends object message 1
 * to its links while it is still whole, letting a central drop the node from FNodes or a node
 * clear FCentral. The base destructor then calls Unlink on each link, which removes the dying
 * object from their FLinks. Dispatch walks a copy of FNodes and skips any node removed during the
 * walk.
 */
#include "UCommandDispatcher.h"

#include <algorithm>

namespace roamlens {

// ---- Linked objects -----------------------------------------------------------------------------

TLinkedObject::~TLinkedObject() { SendUnlinkMessage(nullptr); }

// Erases every occurrence of Sender, though AddLink keeps at most one.
void TLinkedObject::Unlink(TLinkedObject* Sender) { std::erase(FLinks, Sender); }

void TLinkedObject::ObjectMessage(TLinkedObject*, int32_t, void*) {}

void TLinkedObject::AddLink(TLinkedObject* Other) {
  // Null, self and an existing link are ignored, so FLinks never holds duplicates.
  if (Other && Other != this && !IsLinked(Other)) FLinks.push_back(Other);
}

bool TLinkedObject::IsLinked(const TLinkedObject* Other) const {
  return std::find(FLinks.begin(), FLinks.end(), Other) != FLinks.end();
}

void TLinkedObject::SendUnlinkMessage(TLinkedObject* CustomObject) {
  if (CustomObject) {
    if (!IsLinked(CustomObject)) return;
    try {
      CustomObject->Unlink(this);
    } catch (...) {
      // The other side's trouble does not keep this one linked.
    }
    // Runs even when Unlink threw, so the link is dropped either way.
    std::erase(FLinks, CustomObject);
    return;
  }
  // A copy: an Unlink may come back and change this object's links while the walk runs.
  const std::vector<TLinkedObject*> links = FLinks;
  // Newest link first: with links [A, B], B hears before A.
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    try {
      (*it)->Unlink(this);
    } catch (...) {
      // Every linked object hears of it, whatever one of them raises.
    }
  }
  FLinks.clear();
}

void TLinkedObject::SendObjectMessage(int32_t ID, void* Data, TLinkedObject* CustomObject) {
  if (CustomObject) {
    if (!IsLinked(CustomObject)) return;
    try {
      CustomObject->ObjectMessage(this, ID, Data);
    } catch (...) {
    }
    return;
  }
  const std::vector<TLinkedObject*> links = FLinks;
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    try {
      (*it)->ObjectMessage(this, ID, Data);
    } catch (...) {
    }
  }
}

// ---- Dispatcher ---------------------------------------------------------------------------------

TCommandDispatcherCentral::TCommandDispatcherCentral(TCustomTelvarisProtocolClient* Connection) : FConnection(Connection) {}

// Sent here, while this object is still a central, so its nodes can clear FCentral; ~TLinkedObject
// then unlinks from each of them.
TCommandDispatcherCentral::~TCommandDispatcherCentral() {
  SendObjectMessage(ObjectMessageDestroying, nullptr, nullptr);
}

void TCommandDispatcherCentral::AddNode(TCommandDispatcherNode* Node) {
  if (!Node || std::find(FNodes.begin(), FNodes.end(), Node) != FNodes.end()) return;
  // Moving a node: the old central drops it from FNodes, and both sides break their links before
  // it joins this central.
  if (Node->FCentral && Node->FCentral != this) {
    // A node has one central: it leaves the one it had.
    TCommandDispatcherCentral* previous = Node->FCentral;
    std::erase(previous->FNodes, Node);
    previous->SendUnlinkMessage(Node);
    Node->SendUnlinkMessage(previous);
  }
  FNodes.push_back(Node);
  Node->FCentral = this;
  AddLink(Node);
  // Both directions, so each side's destructor reaches the other.
  Node->AddLink(this);
}

void TCommandDispatcherCentral::DispatchCommand(const std::string& Command, TCommParams& Params) {
  // A copy: a handler may subscribe or free nodes.
  const std::vector<TCommandDispatcherNode*> nodes = FNodes;
  for (TCommandDispatcherNode* node : nodes) {
    // A node freed or moved by an earlier handler is no longer in FNodes and is skipped.
    if (std::find(FNodes.begin(), FNodes.end(), node) == FNodes.end()) continue;
    if (node->OnCommand) node->OnCommand(node, Command, Params);
  }
}

void TCommandDispatcherCentral::DispatchCommCommand(TCommCommand& Command) {
  const std::vector<TCommandDispatcherNode*> nodes = FNodes;
  for (TCommandDispatcherNode* node : nodes) {
    if (std::find(FNodes.begin(), FNodes.end(), node) == FNodes.end()) continue;
    if (node->OnCommCommand) node->OnCommCommand(node, Command);
  }
}

// Without a bound handler, each service reports false or leaves Host and Port untouched.
bool TCommandDispatcherCentral::SendCommand(std::string_view Command, TCommParams* Params) const {
  return OnSendCommand ? OnSendCommand(Command, Params) : false;
}

bool TCommandDispatcherCentral::SendCommCommand(TCommCommand& Command) const {
  return OnSendCommCommand ? OnSendCommCommand(Command) : false;
}

bool TCommandDispatcherCentral::IsConnected() const { return OnIsConnected ? OnIsConnected() : false; }

void TCommandDispatcherCentral::GetServer(std::string& Host, int32_t& Port) const {
  if (OnGetServer) OnGetServer(Host, Port);
}

// Only message 1 removes a node, and only when Sender is one of FNodes; the base call follows for
// every message.
void TCommandDispatcherCentral::ObjectMessage(TLinkedObject* Sender, int32_t ID, void* Data) {
  if (ID == ObjectMessageDestroying)
    std::erase_if(FNodes, [Sender](TCommandDispatcherNode* node) { return static_cast<TLinkedObject*>(node) == Sender; });
  TLinkedObject::ObjectMessage(Sender, ID, Data);
}

// AddNode sets FCentral and links both ways.
TCommandDispatcherNode::TCommandDispatcherNode(TCommandDispatcherCentral* Central) {
  if (Central) Central->AddNode(this);
}

TCommandDispatcherNode::~TCommandDispatcherNode() { SendObjectMessage(ObjectMessageDestroying, nullptr, nullptr); }

void TCommandDispatcherNode::ObjectMessage(TLinkedObject* Sender, int32_t ID, void* Data) {
  // Message 1 from an object other than its central leaves FCentral as it is.
  if (ID == ObjectMessageDestroying && Sender == FCentral) FCentral = nullptr;
  TLinkedObject::ObjectMessage(Sender, ID, Data);
}

}  // namespace roamlens
