/*
 * Tests linked objects and the command dispatcher built on them. TLoggedLink writes each Unlink
 * and ObjectMessage it gets into a shared log, naming senders through a static address-to-name
 * map, so a test can compare the exact order of deliveries. The first test runs table cases on a
 * hub linked both ways to a, b and c. It checks which links are told, in reverse link order, and
 * which links the hub keeps afterwards. Then it destroys a hub and checks that both far sides were
 * unlinked. The second test checks that a central dispatcher forwards commands to its nodes in
 * creation order, and that destroying either side drops the other's reference.
 */
#include "UCommandDispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace roamlens {
namespace {

// The names of the objects below by address: a sender may be half destroyed when it calls.
std::map<const TLinkedObject*, std::string>& Names() {
  // Entries are never erased, so an object's name can still be found while its base destructor is
  // sending; operator[] gives an empty name to an address that was never registered.
  static std::map<const TLinkedObject*, std::string> names;
  return names;
}

// Logs what it is told as "<own name> <what> <sender's name>"; may raise from Unlink after logging.
class TLoggedLink : public TLinkedObject {
public:
  TLoggedLink(std::string name, std::vector<std::string>& log, bool raiseOnUnlink = false)
      : Name(std::move(name)), FLog(log), FRaise(raiseOnUnlink) {
    // Registered at construction, so the name is already there for any message the base class
    // sends during destruction.
    Names()[this] = Name;
  }

  // Logs first, then lets the base drop the sender, then may throw; the "unlink all" case still
  // expects a to be logged after b throws, so the sender must carry on past the exception.
  void Unlink(TLinkedObject* Sender) override {
    FLog.push_back(Name + " unlink " + Names()[Sender]);
    TLinkedObject::Unlink(Sender);
    if (FRaise) throw std::runtime_error("unlink failed");
  }
  void ObjectMessage(TLinkedObject* Sender, int32_t ID, void*) override {
    FLog.push_back(Name + " message " + std::to_string(ID) + " " + Names()[Sender]);
  }

  const std::string Name;

private:
  std::vector<std::string>& FLog;
  bool FRaise;
};

// A hub linked both ways to a, b and c (in that order); b raises from Unlink.
TEST(LinkedObject, UnlinkAndObjectMessagesReachTheChosenLinksTheLastFirst) {
  // One row per case: the action, the expected log, and the hub's links afterwards in link order.
  struct TCase {
    const char* name;
    std::function<void(TLoggedLink& hub, TLoggedLink& a, TLoggedLink& b, TLoggedLink& c, TLoggedLink& stranger)> act;
    std::vector<std::string> log;
    std::vector<std::string> hubLinksAfter;
  };
  const std::vector<TCase> cases = {
      {"unlink one", [](auto& hub, auto&, auto&, auto& c, auto&) { hub.SendUnlinkMessage(&c); }, {"c unlink hub"},
       {"a", "b"}},
      {"unlink one that is not linked", [](auto& hub, auto&, auto&, auto&, auto& s) { hub.SendUnlinkMessage(&s); },
       {}, {"a", "b", "c"}},
      {"unlink all, one of them raising",
       [](auto& hub, auto&, auto&, auto&, auto&) { hub.SendUnlinkMessage(nullptr); },
       {"c unlink hub", "b unlink hub", "a unlink hub"},
       {}},
      {"message 1 to all", [](auto& hub, auto&, auto&, auto&, auto&) {
         // The expected "message 1" entries show that this ID is 1.
         hub.SendObjectMessage(TLinkedObject::ObjectMessageDestroying, nullptr, nullptr);
       },
       {"c message 1 hub", "b message 1 hub", "a message 1 hub"}, {"a", "b", "c"}},
      {"message to one", [](auto& hub, auto& a, auto&, auto&, auto&) { hub.SendObjectMessage(7, nullptr, &a); },
       {"a message 7 hub"}, {"a", "b", "c"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    // Each case gets fresh objects, so one case's links and log never leak into the next.
    TLoggedLink hub("hub", log), a("a", log), b("b", log, true), cc("c", log), stranger("stranger", log);
    for (TLoggedLink* other : {&a, &b, &cc}) {
      hub.AddLink(other);
      other->AddLink(&hub);
    }
    c.act(hub, a, b, cc, stranger);
    EXPECT_EQ(log, c.log);
    std::vector<std::string> links;
    // Links keep the order they were added in.
    for (TLinkedObject* link : hub.Links()) links.push_back(Names()[link]);
    EXPECT_EQ(links, c.hubLinksAfter);
    // The far side keeps its link until told: a one-way unlink leaves it to the other side.
    hub.SendUnlinkMessage(nullptr);
    for (TLoggedLink* other : {&a, &b, &cc}) EXPECT_FALSE(other->IsLinked(&hub));
  }

  // Destroying an object unlinks it from every side, the last first.
  std::vector<std::string> log;
  TLoggedLink a("a", log), b("b", log, true);
  // The hub lives on the heap so it can be destroyed in the middle of the test while a and b stay
  // alive.
  auto hub = std::make_unique<TLoggedLink>("hub", log);
  for (TLoggedLink* other : {&a, &b}) {
    hub->AddLink(other);
    other->AddLink(hub.get());
  }
  // The destructor tells b and then a; a is still told after b throws, and both lose their link to
  // the hub.
  hub.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"b unlink hub", "a unlink hub"}));
  EXPECT_TRUE(a.Links().empty());
  EXPECT_TRUE(b.Links().empty());
}

TEST(CommandDispatcher, ForwardsToItsNodesAndEachSideForgetsTheOtherWhenItGoes) {
  auto central = std::make_unique<TCommandDispatcherCentral>(nullptr);
  std::vector<std::string> seen;
  // The test adds nodes to the dispatcher only by constructing them with the central, and the
  // dispatches below reach them.
  auto first = std::make_unique<TCommandDispatcherNode>(central.get());
  auto second = std::make_unique<TCommandDispatcherNode>(central.get());
  first->OnCommand = [&](auto*, const std::string& name, TCommParams&) { seen.push_back("first " + name); };
  second->OnCommand = [&](auto*, const std::string& name, TCommParams&) { seen.push_back("second " + name); };
  TCommParams params;
  central->DispatchCommand("X", params);
  EXPECT_EQ(seen, (std::vector<std::string>{"first X", "second X"}));

  // A destroyed node leaves both the central's node list and its links.
  first.reset();
  EXPECT_EQ(central->Nodes().size(), 1u);
  EXPECT_EQ(central->Links().size(), 1u);
  seen.clear();
  central->DispatchCommand("Y", params);
  EXPECT_EQ(seen, (std::vector<std::string>{"second Y"}));

  // Destroying the central clears the surviving node's Central pointer and its links.
  central.reset();
  EXPECT_EQ(second->Central(), nullptr);
  EXPECT_TRUE(second->Links().empty());
}

}  // namespace
}  // namespace roamlens
