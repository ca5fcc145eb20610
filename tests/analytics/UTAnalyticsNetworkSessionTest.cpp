/*
 * Exercises TAnalyticsNetworkSession against the fixture's fake server: each test connects,
 * creates a session, feeds typed video frames and then checks the session's counters against what
 * the server logged. SetUp points the session at the server's port and turns its callbacks into
 * plain counters that the tests read. Connect must finish before ConnectAndCreate's CreateSession,
 * and frames only count once the session is created and a picture start has arrived. With
 * Options.WithholdInput the server keeps the frame in flight unanswered, and Answer stands in for
 * the reply it withheld.
 */
#include "UTAnalyticsNetworkSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UAnalyticsClientTestFixture.h"
#include "UTAnalyticsEngineTelvaris.h"

namespace roamlens {
namespace {

using namespace testkit;

// IFrame is the type these tests treat as a picture start. Every other frame before one is
// ignored, and a new one drops whatever is still queued.
constexpr TVideoFrameType IFrame = VideoFrameTypes::MPEG4InitI;
constexpr TVideoFrameType PFrame = VideoFrameTypes::MPEG4P;
// The names as they appear in the server's per-connection Commands log and in Count.
const char* const CreateName = "TCommCommandAnalyticsCreateSession";
const char* const DeleteName = "TCommCommandAnalyticsDeleteSession";
const char* const InputName = "TCommCommandAnalyticsSessionInputData";
const char* const CounterName = "TCommCommandAnalyticsSessionSetCounter";

class AnalyticsNetworkSession : public AnalyticsClientStackTest {
protected:
  // The separator is configured before the session is built. The callbacks only count, so a test
  // can wait on them with Pump.
  void SetUp() override {
    AnalyticsClientStackTest::SetUp();
    ConfigureSeparator(TestSeparator);
    session = std::make_unique<TAnalyticsNetworkSession>(TAnalyticsEngineType::atTelvaris, "cam-1", engineData,
                                                         engine.get());
    session->Host = "127.0.0.1";
    session->Port = server->Port();
    session->OnInitialized = [this](auto*) { ++initialized; };
    session->OnCreateSessionResponse = [this](auto*, const std::string&, auto, auto) { ++createReplies; };
    session->OnDeleteSessionResponse = [this](auto*, const std::string&, bool) { ++deleteReplies; };
    session->OnInputDataTimeout = [this](auto*) { ++timeouts; };
  }
  void TearDown() override {
    // The session goes first, while the engine it was given through engine.get() and the server it
    // talks to still exist.
    session.reset();
    AnalyticsClientStackTest::TearDown();
  }

  void Connect() {
    session->Connect();
    // In a void helper ASSERT_TRUE returns only from the helper. The test then goes on, but it
    // fails because the assertion failure is recorded.
    ASSERT_TRUE(Pump([&] { return session->Initialized(); }));
  }
  void ConnectAndCreate() {
    Connect();
    session->CreateSession();
    ASSERT_TRUE(Pump([&] { return session->SessionCreated(); }));
  }
  void Frame(TVideoFrameType Type) {
    TVideoFrame frame;
    // Every frame carries the same five bytes; only FrameType differs between frames.
    frame.Data = payload;
    frame.Len = sizeof(payload);
    frame.FrameType = Type;
    session->InputVideoFrame(frame);
  }
  // Answers the frame the server holds, as it would have.
  void Answer(int32_t Connection = 0) {
    // Connection 0 is the first connection the server accepted. After a reconnect the new one is
    // 1.
    ASSERT_TRUE(server->Send(Connection, std::make_unique<TCommCommandAnalyticsSessionInputDataResponse>(
                                             "cam-1", TAnalyticsSessionInputDataResponseCode::sidOK,
                                             TAnalyticsSessionError::seOK)));
  }
  // The frame types connection Index received, in arrival order.
  std::vector<int32_t> ArrivedTypes(int32_t Index) {
    std::vector<int32_t> types;
    const TFakeConnectionLog& log = server->Log(Index);
    // Commands and Blocks run in parallel: Blocks[i] is the serialized body of Commands[i].
    for (size_t i = 0; i < log.Commands.size(); ++i) {
      if (log.Commands[i] != InputName) continue;
      TCommParams params;
      TCommCommandAnalyticsSessionInputData input;
      // A block that fails to decode yields -1 instead of being skipped, so a bad frame shows up
      // as a mismatch in the compared vector.
      types.push_back(params.Deserialize(log.Blocks[i]) && input.LoadParams(params) ? input.FrameType : -1);
    }
    return types;
  }

  TAnalyticsEngineConfigurationDataTelvaris engineData;
  std::unique_ptr<TAnalyticsNetworkSession> session;
  const uint8_t payload[5] = {1, 2, 3, 4, 5};
  int initialized = 0, createReplies = 0, deleteReplies = 0, timeouts = 0;
};

// Two IFrames arrive before the creation reply and two PFrames before any picture start, so 2 + 2
// = 4 frames are ignored. From the first IFrame on, frames are sent and nothing more is ignored.
TEST_F(AnalyticsNetworkSession, FramesBeforeTheSessionOrBeforeThePictureStartAreOnlyCounted) {
  Connect();
  Frame(IFrame);
  session->CreateSession();
  Frame(IFrame);  // the creation reply has not come yet
  EXPECT_EQ(session->IgnoredFrames(), 2);
  ASSERT_TRUE(Pump([&] { return session->SessionCreated(); }));

  Frame(PFrame);
  Frame(PFrame);
  EXPECT_EQ(session->IgnoredFrames(), 4);
  EXPECT_FALSE(session->GotInitFrame());
  Frame(IFrame);
  EXPECT_TRUE(session->GotInitFrame());
  EXPECT_TRUE(session->WaitingResponse());
  Frame(PFrame);
  // The default server answers every input, so the queued PFrame goes out once the IFrame's reply
  // has come back.
  ASSERT_TRUE(Pump([&] { return session->ProcessedFrames() == 2; }));
  EXPECT_EQ(ArrivedTypes(0), (std::vector<int32_t>{IFrame, PFrame}));
  EXPECT_EQ(session->IgnoredFrames(), 4);
  EXPECT_FALSE(session->WaitingResponse());
}

// With replies withheld, the first IFrame stays in flight and the three PFrames queue behind it.
// The second IFrame counts those 3 as lost and leaves only itself queued.
TEST_F(AnalyticsNetworkSession, OneFrameInFlightAndAPictureStartDropsWhatWaits) {
  server->Options.WithholdInput = true;
  ConnectAndCreate();
  Frame(IFrame);
  Frame(PFrame);
  Frame(PFrame);
  Frame(PFrame);
  EXPECT_EQ(session->QueuedFrames(), 3);
  Frame(IFrame);
  EXPECT_EQ(session->LostFrames(), 3);
  EXPECT_EQ(session->QueuedFrames(), 1);
  ASSERT_TRUE(Pump([&] { return server->Log(0).WithheldInputs == 1; }));
  // Settle lets pending work run, which shows that no second input went out while the first one
  // was unanswered.
  Settle();
  EXPECT_EQ(server->Count(0, InputName), 1);

  // The reply releases the queued picture start, and only that.
  Answer();
  ASSERT_TRUE(Pump([&] { return server->Count(0, InputName) == 2; }));
  EXPECT_EQ(ArrivedTypes(0), (std::vector<int32_t>{IFrame, IFrame}));
  // Only one reply has arrived; the second IFrame is now the frame in flight, so the session is
  // waiting again.
  EXPECT_EQ(session->ProcessedFrames(), 1);
  EXPECT_EQ(session->QueuedFrames(), 0);
  EXPECT_TRUE(session->WaitingResponse());
}

TEST_F(AnalyticsNetworkSession, EveryInputReplyIsProcessedAndFailedOnesAreErrorsToo) {
  ConnectAndCreate();
  struct Case {
    TAnalyticsSessionInputDataResponseCode code;
    TAnalyticsSessionError error;
    int errors;
  };
  // The errors column is cumulative. A reply with a non-OK code or a non-OK error adds one, so the
  // expected counts run 0, 1, 2, 3.
  const std::vector<Case> cases = {
      {TAnalyticsSessionInputDataResponseCode::sidOK, TAnalyticsSessionError::seOK, 0},
      {TAnalyticsSessionInputDataResponseCode::sidOK, TAnalyticsSessionError::seErrorDecoding, 1},
      {TAnalyticsSessionInputDataResponseCode::sidErrorSessionNotFound, TAnalyticsSessionError::seOK, 2},
      {TAnalyticsSessionInputDataResponseCode::sidErrorSessionError, TAnalyticsSessionError::seError, 3},
  };
  int sent = 0;
  for (const Case& c : cases) {
    server->Options.InputCode = c.code;
    server->Options.InputError = c.error;
    Frame(IFrame);
    ++sent;
    // Each frame's reply is awaited before the next frame is sent, so every case is judged by its
    // own reply.
    ASSERT_TRUE(Pump([&] { return session->ProcessedFrames() == sent; }));
    EXPECT_EQ(session->ErrorFrames(), c.errors);
  }
}

// TNamedCodesCreateReply sends the codes as names. Only crcOK together with seOK creates a
// session. Every other reply, including an unknown name or a missing ResponseCode, still fires
// OnCreateSessionResponse, which is what the wait counts.
TEST_F(AnalyticsNetworkSession, ACreationReplyCreatesOnlyWithBothCodesOKAndKnown) {
  Connect();
  struct Case {
    const char* response;
    const char* error;
    bool created;
  };
  const Case cases[] = {
      {"crcOK", "seOK", true},
      {"crcOK", "seLibraryError", false},
      {"crcErrorSessionAlreadyExists", "seOK", false},
      {"crcBogus", "seOK", false},
      {"crcOK", "seBogus", false},
      {"", "seOK", false},  // no "ResponseCode" at all
  };
  for (const Case& c : cases) {
    const int before = createReplies;
    ASSERT_TRUE(server->Send(0, std::make_unique<TNamedCodesCreateReply>(c.response, c.error)));
    ASSERT_TRUE(Pump([&] { return createReplies == before + 1; }));
    EXPECT_EQ(session->SessionCreated(), c.created) << c.response << " " << c.error;
    // A created session is deleted so that the next case starts from an uncreated state.
    if (session->SessionCreated()) {
      session->DeleteSession();
      ASSERT_TRUE(Pump([&] { return !session->SessionCreated(); }));
    }
  }
}

// Values 70 and 71 are set before any picture start and never go out. After the IFrame the full
// unsigned 32-bit maximum is sent unchanged, as the single counter command.
TEST_F(AnalyticsNetworkSession, CounterValuesGoOnlyAfterThePictureStart) {
  ConnectAndCreate();
  session->SetCounter(3, 70);
  Frame(PFrame);
  session->SetCounter(3, 71);
  Frame(IFrame);
  session->SetCounter(3, 0xFFFFFFFFu);
  ASSERT_TRUE(Pump([&] { return server->Count(0, CounterName) == 1; }));
  Settle();
  EXPECT_EQ(server->Count(0, CounterName), 1);
  TCommParams params;
  TCommCommandAnalyticsSessionSetCounter counter;
  const auto& log = server->Log(0);
  // If several counter commands were logged, counter would keep the last one; the Count check
  // above leaves just one.
  for (size_t i = 0; i < log.Commands.size(); ++i) {
    if (log.Commands[i] == CounterName) {
      ASSERT_TRUE(params.Deserialize(log.Blocks[i]) && counter.LoadParams(params));
    }
  }
  EXPECT_EQ(counter.ID, 3);
  EXPECT_EQ(counter.Value, 0xFFFFFFFFu);
}

TEST_F(AnalyticsNetworkSession, AMissingReplyFiresTheTimeoutAfterTenSecondsAndReconnects) {
  server->Options.WithholdInput = true;
  ConnectAndCreate();
  Frame(IFrame);
  Frame(PFrame);
  ASSERT_TRUE(Pump([&] { return server->Log(0).WithheldInputs == 1; }));
  // In steps, so that the health polls keep the connection alive meanwhile.
  for (int i = 0; i < 9; ++i) Advance(1000);
  Advance(900);
  EXPECT_EQ(timeouts, 0);
  Advance(100);
  EXPECT_EQ(timeouts, 1);
  // After the timeout the session reconnects as a second connection without its session, and it
  // keeps the queued PFrame.
  ASSERT_TRUE(Pump([&] { return server->Connections() == 2 && session->Initialized(); }));
  EXPECT_FALSE(session->SessionCreated());
  EXPECT_FALSE(session->WaitingResponse());
  EXPECT_EQ(session->QueuedFrames(), 1);
  // Nothing more is due: the timer is off until a frame is sent again.
  for (int i = 0; i < 12; ++i) Advance(1000);
  EXPECT_EQ(timeouts, 1);
}

// A start timeout from the server makes the session delete its session and then create it again.
// The last command received being Create proves the creation waited for the deletion.
TEST_F(AnalyticsNetworkSession, AStartTimeoutRecreatesOnceTheDeletionIsConfirmed) {
  ConnectAndCreate();
  ASSERT_TRUE(server->Send(0, std::make_unique<TCommCommandAnalyticsSessionStartTimeout>("cam-1")));
  ASSERT_TRUE(Pump([&] { return server->Count(0, CreateName) == 2; }));
  EXPECT_EQ(server->Count(0, DeleteName), 1);
  EXPECT_EQ(server->Received(0).back(), CreateName);
  ASSERT_TRUE(Pump([&] { return session->SessionCreated(); }));
  EXPECT_FALSE(session->RecreatePending());

  // Refused: the recreation ends and the session stays.
  server->Options.Extra.DeleteOK = false;
  session->RecreateSession();
  EXPECT_TRUE(session->RecreatePending());
  ASSERT_TRUE(Pump([&] { return deleteReplies == 2; }));
  EXPECT_FALSE(session->RecreatePending());
  EXPECT_TRUE(session->SessionCreated());
  Settle();
  EXPECT_EQ(server->Count(0, CreateName), 2);
}

// The deletion reply clears the session and resets both counters. Before the disable, the PFrame
// had made 1 ignored frame and the IFrame 1 processed frame.
TEST_F(AnalyticsNetworkSession, ATemporaryDisableDeletesTheSessionAndTheReplyResetsTheCounters) {
  ConnectAndCreate();
  Frame(PFrame);
  Frame(IFrame);
  ASSERT_TRUE(Pump([&] { return session->ProcessedFrames() == 1; }));
  session->SetTemporaryDisabled(true);
  ASSERT_TRUE(Pump([&] { return deleteReplies == 1; }));
  EXPECT_EQ(server->Count(0, DeleteName), 1);
  EXPECT_FALSE(session->SessionCreated());
  EXPECT_EQ(session->IgnoredFrames(), 0);
  EXPECT_EQ(session->ProcessedFrames(), 0);

  // Without a session a disable sends nothing.
  session->SetTemporaryDisabled(false);
  session->SetTemporaryDisabled(true);
  Settle();
  EXPECT_EQ(server->Count(0, DeleteName), 1);
}

TEST_F(AnalyticsNetworkSession, AResetKeepsTheQueueAndTheNextPictureStartCountsItLost) {
  server->Options.WithholdInput = true;
  ConnectAndCreate();
  Frame(IFrame);
  Frame(PFrame);
  Frame(PFrame);
  ASSERT_EQ(session->QueuedFrames(), 2);
  // Closing the connection loses the session but keeps the two queued PFrames.
  server->Close(0);
  ASSERT_TRUE(Pump([&] { return !session->IsConnected(); }));
  EXPECT_FALSE(session->SessionCreated());
  EXPECT_EQ(session->QueuedFrames(), 2);

  // Advancing past ProcessingReconnectDelay lets the session make its second connection.
  Advance(ProcessingReconnectDelay + 1000);
  ASSERT_TRUE(Pump([&] { return server->Connections() == 2 && session->Initialized(); }));
  session->CreateSession();
  ASSERT_TRUE(Pump([&] { return session->SessionCreated(); }));
  // The new session has had no picture start yet, so this PFrame is ignored and does not join the
  // queue.
  Frame(PFrame);
  EXPECT_EQ(session->QueuedFrames(), 2);
  EXPECT_EQ(session->IgnoredFrames(), 1);
  // The picture start counts the 2 kept frames as lost and is then sent on the new connection,
  // index 1.
  Frame(IFrame);
  EXPECT_EQ(session->LostFrames(), 2);
  EXPECT_EQ(session->QueuedFrames(), 0);
  ASSERT_TRUE(Pump([&] { return server->Count(1, InputName) == 1; }));
}

}  // namespace
}  // namespace roamlens
