/*
 * Implements the driver base and the frame queue. Status texts are built from translated patterns,
 * and the driver owns a list of the sockets it made. The status and started flag sit under one
 * recursive lock. SetStatus lets SetStatusLocked decide whether the event is due and fires it only
 * after the lock is released. The queue's Drain moves the input batch into a second buffer, so
 * pushes are not blocked while frames are forwarded.
 */
#include "UProcessingDriver.h"

#include "UTicks.h"
#include "UTypes.h"
#include "UTraducao.h"
#include "UURLUtils.h"

namespace roamlens {

std::string ProcessingDriverStatusText(const TProcessingDriverTexts& Texts, uint8_t StatusType,
                                       const std::string& Message) {
  const char* id = nullptr;
  switch (StatusType) {
    case ProcessingDriverStatus::Connection: id = Texts.Connection; break;
    case ProcessingDriverStatus::Data: id = Texts.Data; break;
    case ProcessingDriverStatus::Error: id = Texts.Error; break;
    // Idle and any unknown type give the message unchanged.
    default: return Message;
  }
  // Text substitution, never a format: a message may carry '%' of its own.
  std::string text = GetTranslatedText(id);
  // Only the first "%s" is replaced; a pattern without one drops the message.
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, Message);
  return text;
}

// ---- TProcessingDriver --------------------------------------------------------------------------

TProcessingDriver::~TProcessingDriver() {
  // Frees from the end: each socket leaves the list first, then its unique_ptr deletes it at the
  // end of the iteration.
  while (FSockets.Count() > 0) {
    std::unique_ptr<TTCPSocket> socket(FSockets.GetItem(FSockets.Count() - 1));
    FSockets.Delete(FSockets.Count() - 1);
  }
}

std::string TProcessingDriver::Host() const {
  std::string host;
  GetHost(host);
  return host;
}

TTCPSocket* TProcessingDriver::MakeSocket(int32_t Port, bool UseSSL) {
  // Held by a unique_ptr until listed, so a throw while setting it up frees it.
  auto socket = std::make_unique<TTCPSocket>(nullptr);
  socket->Addr = Host();
  socket->Port = std::to_string(Port);
  socket->SetSslEnable(UseSSL);
  socket->OnError = [](TBaseSocket*) {};
  socket->OnBgException = [](TBaseSocket*, const std::exception&, bool& CanClose) { CanClose = false; };
  FSockets.Add(socket.get());
  return socket.release();  // held by the socket list until ReleaseSocket or the driver's end
}

void TProcessingDriver::ReleaseSocket(TTCPSocket* Socket) {
  const int32_t index = FSockets.IndexOf(Socket);
  if (index < 0) return;
  // Unlisted before being freed, so the list never holds a dangling pointer.
  FSockets.Delete(index);
  std::unique_ptr<TTCPSocket> released(Socket);
}

void TProcessingDriver::RestartTimeout() {
  std::lock_guard guard(FLock);
  FStatusTick = GetTickCount();
}

void TProcessingDriver::Start() {
  std::lock_guard guard(FLock);
  FStarted = true;
}

void TProcessingDriver::Stop() {
  bool changed;
  {
    std::lock_guard guard(FLock);
    FStarted = false;
    changed = SetStatusLocked(ProcessingDriverStatus::Idle, "");
  }
  if (changed) DoStatusChanged();
}

bool TProcessingDriver::TimedOut() {
  std::lock_guard guard(FLock);
  // Any status but data counts as timed out at once, idle included.
  return FStatusType != ProcessingDriverStatus::Data || GetTickCount() - FStatusTick >= ProcessingDriverDataTimeout;
}

uint32_t TProcessingDriver::TimedOutTime() {
  std::lock_guard guard(FLock);
  // The recursive lock lets TimedOut take it again here.
  if (!TimedOut()) return 0;
  const uint32_t elapsed = GetTickCount() - FStatusTick;
  switch (FStatusType) {
    case ProcessingDriverStatus::Connection:
    case ProcessingDriverStatus::Error: return elapsed;
    // A data status 20000 ms old gives 20000 - 15000 = 5000; an idle status gives 0 although
    // TimedOut is true.
    case ProcessingDriverStatus::Data: return elapsed - ProcessingDriverDataTimeout;
    default: return 0;
  }
}

bool TProcessingDriver::SetStatusLocked(uint8_t AStatusType, const std::string& Message) {
  // Connection and data restart the tick each time, but an error restarts it only on entering the
  // error state, so repeated errors keep the first error's tick; idle never touches it.
  if (AStatusType == ProcessingDriverStatus::Connection || AStatusType == ProcessingDriverStatus::Data ||
      (AStatusType == ProcessingDriverStatus::Error && FStatusType != ProcessingDriverStatus::Error))
    FStatusTick = GetTickCount();
  // An error stays until a connection or data status replaces it.
  if (AStatusType == ProcessingDriverStatus::Idle && FStatusType == ProcessingDriverStatus::Error) return false;
  FStatusType = AStatusType;
  FStatusMessage = Message;
  // Set under the lock with the message, so readers never see a text from another message.
  FStatusText = ProcessingDriverStatusText(FTexts, AStatusType, Message);
  return true;
}

void TProcessingDriver::SetStatus(uint8_t AStatusType, const std::string& Message) {
  bool changed;
  {
    std::lock_guard guard(FLock);
    changed = SetStatusLocked(AStatusType, Message);
  }
  // Fired outside the lock, so handlers may call back into the driver or take other locks.
  if (changed) DoStatusChanged();
}

void TProcessingDriver::SetStatusProcessing() {
  SetStatus(ProcessingDriverStatus::Data, GetTranslatedText(FTexts.Processing));
}
void TProcessingDriver::SetStatusSearchingServer() {
  SetStatus(ProcessingDriverStatus::Connection, GetTranslatedText(FTexts.SearchingServer));
}
void TProcessingDriver::ClearStatus() { SetStatus(ProcessingDriverStatus::Idle, ""); }

bool TProcessingDriver::Started() const {
  std::lock_guard guard(FLock);
  return FStarted;
}
uint8_t TProcessingDriver::StatusType() const {
  std::lock_guard guard(FLock);
  return FStatusType;
}
std::string TProcessingDriver::StatusMessage() const {
  std::lock_guard guard(FLock);
  return FStatusMessage;
}
std::string TProcessingDriver::StatusText() const {
  std::lock_guard guard(FLock);
  return FStatusText;
}
uint32_t TProcessingDriver::StatusTick() const {
  std::lock_guard guard(FLock);
  return FStatusTick;
}

// ---- TDriverFrameQueue --------------------------------------------------------------------------

bool TDriverFrameQueue::Push(const TVideoFrame& VideoFrame) {
  std::lock_guard guard(FInput);
  // While already waiting for a sequence start the queue is empty, so the caps are not checked.
  if (!FAwaitingSequenceStart) {
    const int32_t count = FInput.GetCount();
    const bool full = count >= DriverFrameQueueMaxFrames ||
                      (count > 0 && VideoFrame.Len > DriverFrameQueueMaxBytes - FInput.PayloadSize());
    if (full) {
      FDropped += static_cast<uint64_t>(count);
      FInput.DeleteAllFrames();
      FAwaitingSequenceStart = true;
    }
  }
  if (FAwaitingSequenceStart) {
    // The frame that caused the overflow is itself dropped here unless it starts a sequence.
    if (!IsInitFrameType(VideoFrame.FrameType)) {
      ++FDropped;
      return false;
    }
    FAwaitingSequenceStart = false;
  }
  return FInput.AddFrame(TMediaFrame::Create(VideoFrame));
}

uint64_t TDriverFrameQueue::DroppedFrames() {
  std::lock_guard guard(FInput);
  return FDropped;
}

void TDriverFrameQueue::Drain(const std::function<void(const TVideoFrame&)>& Forward) {
  // The input lock is held only for the copy: frames keep coming while this thread forwards.
  {
    std::lock_guard guard(FInput);
    if (FInput.GetCount() == 0) return;
    // Copied and cleared under the input lock; producers then refill FInput.
    FWork.Assign(FInput);
    FInput.DeleteAllFrames();
  }
  std::lock_guard guard(FWork);
  TMediaFrameList frames;
  FWork.GetFrames(frames);
  for (const TMediaFrame& media : frames) {
    TVideoFrame frame;
    // A frame that fails to convert is skipped without notice.
    if (media.ToVideoFrame(frame)) Forward(frame);
  }
  FWork.DeleteAllFrames();
}

}  // namespace roamlens
