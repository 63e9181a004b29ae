// Caller links and wait registrations stay sound while interpreters are copied, moved, replaced
// and destroyed.
#include "interp/event_interpreter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/http_download.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "interp/variable_store.h"
#include "present/sound/sound_manager.h"
#include "present/text/window_hand_over.h"
#include "map/game_map.h"
#include "tests/support/scene_records.h"

namespace {

// Fixture whose Clear resets the scene records and the three global hand-over objects before and
// after each test, so every test starts with no wait registered and none of its registrations is
// left for the next one.
class InterpreterLinks : public testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    ResetSceneRecords();
    gTransferRequest = TransferRequest();
    gWindowHandOver = WindowHandOver();
    gDownloadState = DownloadState();
  }
  // The interpreter waits on both windows and on a download.
  static void RegisterEverything(EventInterpreter& interpreter) {
    // Marks the interpreter as waiting and registers it for a message wait of kind 1 and a choice
    // wait at indent 3; the download flag points at the interpreter's own blockingWait field, so
    // the tests below expect that address to follow the interpreter when it is moved.
    interpreter.waitingForWindow = true;
    gWindowHandOver.RegisterMessageWait(1, &interpreter);
    gWindowHandOver.RegisterChoiceWait(3, &interpreter);
    interpreter.blockingWait = 1;
    gDownloadState.waitFlag = &interpreter.blockingWait;
  }
  // True only when all three global registration pointers are null.
  static bool NothingRegistered() {
    return gWindowHandOver.messageWaitRecord == nullptr && gWindowHandOver.choiceWaitRecord == nullptr &&
           gDownloadState.waitFlag == nullptr;
  }
};

// Every caller link of the tree points at the interpreter that holds the child.
void ExpectLinked(const EventInterpreter& interpreter) {
  // Recurses through the whole tree, so a grandchild linked to a stale address fails even when the
  // top level is right.
  for (const EventInterpreter& child : interpreter.children) {
    EXPECT_EQ(child.parent, &interpreter);
    ExpectLinked(child);
  }
}

TEST_F(InterpreterLinks, CopiesLinkTheirChildrenToThemselves) {
  EventInterpreter original;
  original.line = 7;
  original.branchStates[2] = 5;
  EventInterpreter& child = original.AddChild();
  child.commonEventId = 12;
  child.AddChild().AddChild();
  child.AddChild();
  RegisterEverything(child);

  // The copies are made after the waits are registered: each must come out with no parent, the
  // same line and branch state, and children relinked to itself, while every registration keeps
  // naming the original's child.
  EventInterpreter copied(original);
  EventInterpreter assigned;
  // Giving the target a child first makes the assignment replace an existing tree rather than fill
  // an empty one.
  assigned.AddChild();
  assigned = original;
  for (const EventInterpreter* copy : {&copied, &assigned}) {
    EXPECT_EQ(copy->parent, nullptr);
    EXPECT_EQ(copy->line, 7);
    EXPECT_EQ(copy->branchStates[2], 5);
    ASSERT_EQ(copy->children.size(), 1u);
    EXPECT_EQ(copy->children[0].commonEventId, 12);
    EXPECT_EQ(copy->children[0].children.size(), 2u);
    ExpectLinked(*copy);
  }
  ExpectLinked(original);
  // The waits stay with the original.
  EXPECT_EQ(gWindowHandOver.messageWaitRecord, &original.children[0]);
  EXPECT_EQ(gDownloadState.waitFlag, &original.children[0].blockingWait);
}

TEST_F(InterpreterLinks, MovesCarryLinksAndWaitsAlong) {
  EventInterpreter root;
  root.AddChild().AddChild();
  RegisterEverything(root.children[0]);
  // Growing the list moves the earlier children to new storage.
  for (int i = 0; i < 40; ++i) root.AddChild();
  ExpectLinked(root);
  // After the regrowth the registrations name the new address of children[0], not the storage it
  // was moved from.
  EXPECT_EQ(gWindowHandOver.messageWaitRecord, &root.children[0]);
  EXPECT_EQ(gWindowHandOver.choiceWaitRecord, &root.children[0]);
  EXPECT_EQ(gDownloadState.waitFlag, &root.children[0].blockingWait);

  // Moving out of children[0] hands its registrations to the new object.
  EventInterpreter moved(std::move(root.children[0]));
  ExpectLinked(moved);
  EXPECT_EQ(gWindowHandOver.messageWaitRecord, &moved);
  EXPECT_EQ(gDownloadState.waitFlag, &moved.blockingWait);
  // The choice was registered at indent 3, so result 4 lands in branchStates[3] of the moved
  // interpreter and its window wait ends.
  gWindowHandOver.DeliverChoiceResult(4);
  EXPECT_EQ(moved.branchStates[3], 4);
  EXPECT_FALSE(moved.waitingForWindow);
}

// However an interpreter ends, nothing is left naming it; registrations of others stay.
TEST_F(InterpreterLinks, EndingAnInterpreterWithdrawsItsWaits) {
  struct Case {
    const char* name;
    std::function<void(std::unique_ptr<EventInterpreter>&)> end;
  } cases[] = {
      {"destroyed", [](std::unique_ptr<EventInterpreter>& p) { p.reset(); }},
      {"copied over", [](std::unique_ptr<EventInterpreter>& p) { *p = EventInterpreter(); }},
      {"assigned from a named one",
       [](std::unique_ptr<EventInterpreter>& p) {
         EventInterpreter fresh;
         *p = fresh;
       }},
      {"its caller dropped the children", [](std::unique_ptr<EventInterpreter>& p) { p->children.clear(); }},
  };
  // Each case builds a fresh tree with the waits on a grandchild and ends that tree one way;
  // whichever way, all of the grandchild's registrations must be gone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto holder = std::make_unique<EventInterpreter>();
    EventInterpreter& waiting = holder->AddChild().AddChild();
    RegisterEverything(waiting);
    c.end(holder);
    EXPECT_TRUE(NothingRegistered());
  }
  EventInterpreter stays, other;
  RegisterEverything(stays);
  { EventInterpreter gone(other); }
  other = EventInterpreter();
  EXPECT_EQ(gWindowHandOver.messageWaitRecord, &stays);
  EXPECT_EQ(gWindowHandOver.choiceWaitRecord, &stays);
  EXPECT_EQ(gDownloadState.waitFlag, &stays.blockingWait);
}

TEST_F(InterpreterLinks, WindowsAnswerTheWaitingInterpreter) {
  EventInterpreter waiting;
  struct Case {
    int kind;
    bool released;
  } messageCases[] = {{1, true}, {0, false}, {-1, false}};
  for (const Case& c : messageCases) {
    waiting.waitingForWindow = true;
    gWindowHandOver.RegisterMessageWait(c.kind, &waiting);
    gWindowHandOver.ReleaseMessageWait();
    EXPECT_EQ(waiting.waitingForWindow, !c.released) << c.kind;
  }
  // A choice goes to the branch state of the registered indent; an indent outside the table
  // still ends the wait but writes nothing.
  for (int indent : {0, 499, -1, 500}) {
    waiting.branchStates.fill(0);
    waiting.waitingForWindow = true;
    gWindowHandOver.RegisterChoiceWait(indent, &waiting);
    gWindowHandOver.DeliverChoiceResult(11);
    EXPECT_FALSE(waiting.waitingForWindow) << indent;
    int written = 0;
    for (int v : waiting.branchStates) written += v == 11;
    EXPECT_EQ(written, indent >= 0 && indent < 500 ? 1 : 0) << indent;
  }
  gWindowHandOver.RegisterChoiceWait(-1, nullptr);
  gWindowHandOver.DeliverChoiceResult(3);  // nobody waits: nothing happens
  gWindowHandOver.RegisterMessageWait(1, nullptr);
  gWindowHandOver.ReleaseMessageWait();
}

}  // namespace
