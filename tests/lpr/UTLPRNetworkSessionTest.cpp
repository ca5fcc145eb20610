#include "UTLPRNetworkSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "ULPRClientTestFixture.h"
#include "UTicks.h"

namespace roamlens {
namespace {

using namespace testkit;

constexpr TVideoFrameType IFrame = VideoFrameTypes::MPEG4InitI;
constexpr TVideoFrameType PFrame = VideoFrameTypes::MPEG4P;

// Watches what the session hands its socket. FramesUnsent counts the frames handed over since the
// socket last reported everything sent: the frames waiting in the connection's own buffer.
class TWatchedSession : public TLPRNetworkSession {
public:
  using TLPRNetworkSession::TLPRNetworkSession;
  using TLPRNetworkSession::SendCommCommand;

  bool SendCommCommand(TCommCommand& Command) override {
    if (dynamic_cast<TCommCommandLPRSessionInputData*>(&Command)) {
      ++FramesHanded;
      MostFramesUnsent = std::max(MostFramesUnsent, ++FramesUnsent);
    }
    return TLPRNetworkSession::SendCommCommand(Command);
  }

  // Runs when the socket's report arrives, before the session has heard of it.
  std::function<void()> OnReportArriving;
  int FramesHanded = 0, FramesUnsent = 0, MostFramesUnsent = 0, DataSentReports = 0;

protected:
  void DoDataSent() override {
    FramesUnsent = 0;
    ++DataSentReports;
    if (OnReportArriving) OnReportArriving();
    TLPRNetworkSession::DoDataSent();
  }
};

class LPRNetworkSession : public LPRClientStackTest {
protected:
  void SetUp() override {
    LPRClientStackTest::SetUp();
    ConfigureSeparator(TestSeparator);
    session = std::make_unique<TWatchedSession>("cam-1", TLPREngineType::lprCarmen, engineData, engine.get());
    session->Host = "127.0.0.1";
    session->Port = server->Port();
    clientIdle = [this] { return !session || ClientIdle(*session); };
    session->APIKey = "key-1";
    session->OnInitialized = [this](auto*) { ++initialized; };
    session->OnDisconnected = [this](auto*) { ++disconnected; };
    session->OnProcessSingleFrameResponse = [this](auto*, const std::string&, const TTUID& id, TLPRSessionError error,
                                                   const TLPRLicensePlateDataList* list) {
      singleAnswers.push_back({id, error, list != nullptr});
    };
  }
  void TearDown() override {
    session.reset();
    LPRClientStackTest::TearDown();
  }

  void ConnectAndCreate() {
    session->Connect();
    ASSERT_TRUE(Pump([&] { return initialized == 1; }));
    session->CreateSession();
    ASSERT_TRUE(Pump([&] { return session->SessionCreated(); }));
  }
  // Queues a frame of that type, its timestamp Second seconds into the day.
  void Frame(TVideoFrameType type, int second) {
    TVideoFrame frame;
    frame.Data = payload;
    frame.Len = sizeof(payload);
    frame.Timestamp = TDateTime(46000.0 + second / 86400.0);
    frame.FrameType = type;
    session->InputVideoFrame(frame);
  }

  // Queues frame Number (an I-frame for 0, else a P-frame) of Size bytes, its number in the first
  // four; all in one second, so that no picture start drops the queue.
  void NumberedFrame(int32_t Number, int32_t Size) {
    std::vector<uint8_t> bytes(static_cast<size_t>(Size), static_cast<uint8_t>(Number));
    std::memcpy(bytes.data(), &Number, sizeof(Number));
    TVideoFrame frame;
    frame.Data = bytes.data();
    frame.Len = Size;
    frame.Timestamp = TDateTime(46000.0 + Number / 86400000.0);
    frame.FrameType = Number == 0 ? IFrame : PFrame;
    session->InputVideoFrame(frame);
  }
  // The numbers of the frames connection Index received, in arrival order.
  std::vector<int32_t> ArrivedFrames(int32_t Index) {
    std::vector<int32_t> numbers;
    const TFakeConnectionLog& log = server->Log(Index);
    for (size_t i = 0; i < log.Commands.size(); ++i) {
      if (log.Commands[i] != InputName) continue;
      TCommParams params;
      TCommCommandLPRSessionInputData input;
      int32_t number = -1;
      if (params.Deserialize(log.Blocks[i]) && input.LoadParams(params) && input.FrameData.size() >= sizeof(number))
        std::memcpy(&number, input.FrameData.data(), sizeof(number));
      numbers.push_back(number);
    }
    return numbers;
  }
  static std::vector<int32_t> FirstNumbers(int32_t Count) {
    std::vector<int32_t> numbers(static_cast<size_t>(Count));
    std::iota(numbers.begin(), numbers.end(), 0);
    return numbers;
  }
  // Runs the loop until it comes to rest with the session's socket still holding data: nothing is
  // ready to run and what waits to be sent cannot leave, since the server reads nothing. Waits on
  // the loop's own events, bounded by LongWaitMs; false when the socket kept draining that long.
  bool WaitUntilSendingStalls() {
    return loop->RunUntil([&] { return loop->ProcessPending() == 0 && session->HasPendingSendData(); }, LongWaitMs);
  }
  // A generous bound for the waits on megabytes of traffic, which a loaded or instrumented build
  // slows down by an order of magnitude; only a fault reaches it.
  static constexpr uint32_t LongWaitMs = 120000;

  struct TSingleAnswer {
    TTUID id;
    TLPRSessionError error;
    bool withList;
  };

  TLPRConfigurationEngineData engineData;
  std::unique_ptr<TWatchedSession> session;
  const uint8_t payload[5] = {1, 2, 3, 4, 5};
  int initialized = 0, disconnected = 0;
  std::vector<TSingleAnswer> singleAnswers;
};

TEST_F(LPRNetworkSession, FramesBeforeTheSessionOrBeforeThePictureStartAreOnlyCounted) {
  session->Connect();
  ASSERT_TRUE(Pump([&] { return initialized == 1; }));
  Frame(IFrame, 0);
  EXPECT_EQ(session->IgnoredFrames(), 1);
  session->CreateSession();
  ASSERT_TRUE(Pump([&] { return session->SessionCreated(); }));
  EXPECT_EQ(session->IgnoredFrames(), 1);

  Frame(PFrame, 0);
  Frame(PFrame, 0);
  EXPECT_EQ(session->IgnoredFrames(), 3);
  EXPECT_FALSE(session->GotInitFrame());
  Frame(IFrame, 0);
  Frame(PFrame, 0);
  EXPECT_TRUE(session->GotInitFrame());
  ASSERT_TRUE(Pump([&] { return session->ProcessedFrames() == 2; }));
  EXPECT_EQ(server->Count(0, InputName), 2);
  EXPECT_EQ(session->IgnoredFrames(), 3);
}

TEST_F(LPRNetworkSession, AnswersAreCountedByTheirCodes) {
  ConnectAndCreate();
  struct Case {
    TLPRSessionInputDataResponseCode code;
    TLPRSessionError error;
    int processed, lostServer, errors;
    std::optional<std::string> codeText = std::nullopt;  // the code as sent, when not its name
  };
  const std::vector<Case> cases = {
      {TLPRSessionInputDataResponseCode::sidOK, TLPRSessionError::lsOK, 1, 0, 0},
      {TLPRSessionInputDataResponseCode::sidErrorFrameDiscarded, TLPRSessionError::lsOK, 1, 1, 0},
      {TLPRSessionInputDataResponseCode::sidErrorFrameDiscarded, TLPRSessionError::lsLibraryError, 1, 2, 0},
      {TLPRSessionInputDataResponseCode::sidOK, TLPRSessionError::lsErrorDecoding, 1, 2, 1},
      {TLPRSessionInputDataResponseCode::sidErrorSessionNotFound, TLPRSessionError::lsOK, 1, 2, 2},
      // A code that names nothing, or none at all, is an error, not the success it would load as.
      {TLPRSessionInputDataResponseCode::sidOK, TLPRSessionError::lsOK, 1, 2, 3, "sidBogus"},
      {TLPRSessionInputDataResponseCode::sidOK, TLPRSessionError::lsOK, 1, 2, 4, ""},
      {TLPRSessionInputDataResponseCode::sidOK, TLPRSessionError::lsOK, 2, 2, 4},
  };
  int sent = 0;
  for (const Case& c : cases) {
    server->Options.InputCode = c.code;
    server->Options.InputError = c.error;
    server->Options.InputCodeText = c.codeText;
    Frame(IFrame, 0);
    ++sent;
    ASSERT_TRUE(Pump([&] {
      return session->ProcessedFrames() + session->LostFramesServer() + session->ErrorFrames() == sent;
    }));
    EXPECT_EQ(session->ProcessedFrames(), c.processed);
    EXPECT_EQ(session->LostFramesServer(), c.lostServer);
    EXPECT_EQ(session->ErrorFrames(), c.errors);
  }
}

TEST_F(LPRNetworkSession, ControlRequestsKeepTheirPlaceOrGoAtOnceWhenTheQueueIsDiscarded) {
  ConnectAndCreate();
  // Queued in one go: the send steps run only when the loop does.
  Frame(IFrame, 0);
  Frame(PFrame, 0);
  Frame(PFrame, 0);
  session->RecognizeLicensePlate();
  ASSERT_TRUE(Pump([&] { return server->Count(0, "TCommCommandLPRSessionRecognizeLicensePlate") == 1; }));
  std::vector<std::string> tail(server->Received(0).end() - 4, server->Received(0).end());
  EXPECT_EQ(tail, (std::vector<std::string>{InputName, InputName, InputName,
                                            "TCommCommandLPRSessionRecognizeLicensePlate"}));

  // Frames over three distinct seconds, a sensor request behind them, then a new picture start: the
  // frames are dropped and counted with the request, which leaves at once.
  ASSERT_TRUE(Pump([&] { return session->ProcessedFrames() == 3; }));
  const int inputsBefore = server->Count(0, InputName);
  Frame(IFrame, 10);
  Frame(PFrame, 11);
  Frame(PFrame, 12);
  session->ExternalSensorControl(TLPRExternalSensorAction::lpesStart);
  EXPECT_EQ(session->QueuedItems(), 4);
  Frame(IFrame, 13);
  EXPECT_EQ(session->LostFramesLocal(), 4);
  EXPECT_EQ(session->QueuedItems(), 1);
  ASSERT_TRUE(Pump([&] { return server->Count(0, InputName) == inputsBefore + 1; }));
  EXPECT_EQ(server->Count(0, "TCommCommandLPRSessionExternalSensorControl"), 1);
  const auto& received = server->Received(0);
  EXPECT_EQ(received[received.size() - 2], "TCommCommandLPRSessionExternalSensorControl");
  EXPECT_EQ(received.back(), InputName);
}

TEST_F(LPRNetworkSession, FramesLeaveOneAtATimeAsTheSocketReportsThemSentNotAsTheServerAnswers) {
  ConnectAndCreate();
  server->Options.WithholdInput = true;
  // A burst queued in one go, then a camera whose next frame comes in just as each report of the
  // socket arrives, so that the step of the new frame and the step of the report run together.
  constexpr int32_t Burst = 6, Total = 12;
  int32_t next = 0;
  for (; next < Burst; ++next) NumberedFrame(next, 1000);
  session->OnReportArriving = [&] {
    if (next < Total) NumberedFrame(next++, 1000);
  };
  ASSERT_TRUE(Pump([&] { return server->Count(0, InputName) == Total; }));
  EXPECT_EQ(ArrivedFrames(0), FirstNumbers(Total));
  EXPECT_EQ(server->Log(0).WithheldInputs, Total);
  EXPECT_EQ(session->MostFramesUnsent, 1);
  EXPECT_EQ(session->QueuedItems(), 0);
}

TEST_F(LPRNetworkSession, WhileTheServerReadsNothingTheQueueHoldsTheBurstAndLosesNone) {
  server->Options.ReceiveBufferSize = 64 * 1024;
  ConnectAndCreate();
  server->Options.WithholdInput = true;
  server->PauseReading();
  // More than the buffers of both ends and the server's socket layer take together (a few
  // megabytes on loopback), so that frames are left in the queue whatever the system's sizes.
  constexpr int32_t Frames = 8, FrameSize = 1024 * 1024;
  for (int32_t i = 0; i < Frames; ++i) NumberedFrame(i, FrameSize);
  ASSERT_TRUE(WaitUntilSendingStalls()) << "the socket kept taking frames although the server reads nothing";
  EXPECT_EQ(session->FramesUnsent, 1);
  EXPECT_GT(session->QueuedItems(), 0);
  EXPECT_EQ(session->FramesHanded + session->QueuedItems(), Frames);
  EXPECT_EQ(server->Count(0, InputName), 0);

  server->ResumeReading();
  ASSERT_TRUE(loop->RunUntil([&] { return server->Count(0, InputName) == Frames; }, LongWaitMs))
      << server->Count(0, InputName) << " of " << Frames << " frames arrived";
  EXPECT_EQ(ArrivedFrames(0), FirstNumbers(Frames));
  EXPECT_EQ(session->MostFramesUnsent, 1);
  EXPECT_EQ(session->QueuedItems(), 0);
  EXPECT_EQ(server->Log(0).WithheldInputs, Frames);
}

TEST_F(LPRNetworkSession, SingleFramesAreAnsweredAlsoWhenNoSessionOrNoServerAnswers) {
  const TTUID early = TTUID::CreateNew("AAAAAAAA-0000-0000-0000-000000000001");
  TVideoFrame frame;
  frame.Data = payload;
  frame.Len = sizeof(payload);
  frame.FrameType = IFrame;
  session->ProcessSingleFrame(early, frame);
  ASSERT_EQ(singleAnswers.size(), 1u);
  EXPECT_EQ(singleAnswers[0].id, early);
  EXPECT_EQ(singleAnswers[0].error, TLPRSessionError::lsNotInitialized);
  EXPECT_FALSE(singleAnswers[0].withList);

  ConnectAndCreate();
  const TTUID answered = TTUID::CreateNew("AAAAAAAA-0000-0000-0000-000000000002");
  session->ProcessSingleFrame(answered, frame);
  ASSERT_TRUE(Pump([&] { return singleAnswers.size() == 2; }));
  EXPECT_EQ(singleAnswers[1].id, answered);
  EXPECT_EQ(singleAnswers[1].error, TLPRSessionError::lsOK);
  EXPECT_EQ(session->PendingSingleFrames(), 0u);

  server->Options.Extra.WithholdSingleFrame = true;
  const TTUID lost = TTUID::CreateNew("AAAAAAAA-0000-0000-0000-000000000003");
  session->ProcessSingleFrame(lost, frame);
  ASSERT_TRUE(Pump([&] { return server->Count(0, "TCommCommandLPRSessionProcessSingleFrame") == 2; }));
  EXPECT_EQ(session->PendingSingleFrames(), 1u);
  server->Close(0);
  ASSERT_TRUE(Pump([&] { return singleAnswers.size() == 3; }));
  EXPECT_EQ(singleAnswers[2].id, lost);
  EXPECT_EQ(singleAnswers[2].error, TLPRSessionError::lsNotInitialized);
  EXPECT_FALSE(session->SessionCreated());
  EXPECT_EQ(session->ProcessedFrames(), 0);

  // Frames still queued when the connection ends stay queued: of three queued with the disconnect
  // behind them, the first leaves at once and the others wait for its report, which never comes.
  Advance(LPRReconnectDelay);
  ASSERT_TRUE(Pump([&] { return initialized == 2; }));
  session->CreateSession();
  ASSERT_TRUE(Pump([&] { return session->SessionCreated(); }));
  Frame(PFrame, 0);
  Frame(IFrame, 0);
  ASSERT_TRUE(Pump([&] { return session->ProcessedFrames() == 1; }));
  Frame(PFrame, 0);
  Frame(PFrame, 0);
  Frame(PFrame, 0);
  session->Disconnect();
  ASSERT_TRUE(Pump([&] { return disconnected == 2; }));
  EXPECT_FALSE(session->SessionCreated());
  EXPECT_FALSE(session->GotInitFrame());
  EXPECT_EQ(session->IgnoredFrames(), 0);
  EXPECT_EQ(session->ProcessedFrames(), 0);
  EXPECT_EQ(session->LostFramesLocal() + session->LostFramesServer() + session->ErrorFrames(), 0);
  EXPECT_EQ(session->QueuedItems(), 2);
  session->SendBufferedFrame(false);
  session->SendBufferedFrame(true);
  loop->ProcessPending();
  EXPECT_EQ(session->QueuedItems(), 2);
}

TEST_F(LPRNetworkSession, DeletionWaitsForTheServerAndAnUnconfirmedSessionIsNotDeleted) {
  std::vector<TLPRSessionError> answers;  // the session error each create reply is handed on with
  session->OnCreateSessionResponse = [&](auto*, const std::string&, TLPRCreateSessionResponseCode,
                                         TLPRSessionError error) { answers.push_back(error); };
  server->Options.CreateCode = TLPRCreateSessionResponseCode::crcErrorAPIKeyUsageMax;
  session->Connect();
  ASSERT_TRUE(Pump([&] { return initialized == 1; }));
  session->CreateSession();
  ASSERT_TRUE(Pump([&] { return answers.size() == 1; }));
  EXPECT_FALSE(session->SessionCreated());
  // A code that names nothing would load as crcOK: it creates nothing either.
  server->Options.CreateCode = TLPRCreateSessionResponseCode::crcOK;
  server->Options.CreateCodeText = "crcBogus";
  session->CreateSession();
  ASSERT_TRUE(Pump([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers, (std::vector<TLPRSessionError>{TLPRSessionError::lsOK, TLPRSessionError::lsError}));
  EXPECT_FALSE(session->SessionCreated());
  server->Options.CreateCodeText.reset();
  session->SetTemporaryDisabled(true);
  session->SetTemporaryDisabled(false);

  server->Options.CreateCode = TLPRCreateSessionResponseCode::crcOK;
  session->CreateSession();
  ASSERT_TRUE(Pump([&] { return session->SessionCreated(); }));
  Frame(IFrame, 0);
  ASSERT_TRUE(Pump([&] { return session->ProcessedFrames() == 1; }));
  session->SetTemporaryDisabled(true);
  EXPECT_TRUE(session->SessionCreated());
  ASSERT_TRUE(Pump([&] { return !session->SessionCreated(); }));
  EXPECT_EQ(server->Count(0, "TCommCommandLPRDeleteSession"), 1);
  EXPECT_EQ(session->ProcessedFrames(), 0);
}

TEST_F(LPRNetworkSession, AFrameLeftUnansweredForTenSecondsReconnects) {
  ConnectAndCreate();
  int timeouts = 0;
  session->OnInputDataTimeout = [&](auto*) { ++timeouts; };
  server->Options.WithholdInput = true;
  Frame(IFrame, 0);
  ASSERT_TRUE(Pump([&] { return server->Count(0, InputName) == 1; }));
  // Health keeps answering, so only the frame timer can act.
  for (int i = 0; i < 4; ++i) Advance(2000);
  Advance(1999);
  EXPECT_EQ(timeouts, 0);
  Advance(1);
  EXPECT_EQ(timeouts, 1);
  ASSERT_TRUE(Pump([&] { return server->Connections() == 2 && initialized == 2; }));
  EXPECT_FALSE(session->SessionCreated());
}

}  // namespace
}  // namespace roamlens
