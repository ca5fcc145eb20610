#include "UAdminServerConnection.h"

#include "UFuncoes.h"
#include "UFuncoesCrypt.h"
#include "UText.h"
#include "UTicks.h"
#include "UVersion.h"

namespace roamlens {

const char* const SAdminLoginUser = "admin";

namespace {

// Compares without stopping at the first difference.
bool SameDigest(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < A.size(); ++i) diff |= static_cast<unsigned char>(A[i] ^ B[i]);
  return diff == 0;
}

}  // namespace

TAdminServerConnection::TAdminServerConnection(TServerSocketClient* ClientSocket, TSharedTimerEngine* TimerEngine)
    : TCustomTelvarisProtocolServerClientConnection(ClientSocket),
      FLastActivity(GetTickCount()),
      FNOnce(GenerateNonce()),
      FLoginTimer(CreateSharedTimer(TimerEngine)) {
  FLoginTimer->SetInterval(FailedLoginAnswerDelay);
  FLoginTimer->SetOnTimer([this](TSharedTimer&) { LoginTimerFired(); });
}

TAdminServerConnection::~TAdminServerConnection() { FLoginTimer.reset(); }

void TAdminServerConnection::AfterConstruction() { SendLoginRequired(); }

uint32_t TAdminServerConnection::GetIdleTime() const { return GetTicksElapsed(FLastActivity.load()); }

uint32_t TAdminServerConnection::MaxFrameLength() const {
  return FAuthenticated ? MaxCommandFrameLength : UnauthenticatedMaxFrameLength;
}

std::string TAdminServerConnection::MakeLoginDigest(std::string_view NOnce, std::string_view CNOnce,
                                                    std::string_view AdminPassword) {
  const std::string challenge = TCrypt::Hash(std::string(NOnce) + std::string(CNOnce));
  return TCrypt::Hash(std::string(SAdminLoginUser) + ":" + std::string(AdminPassword) + ":" + challenge);
}

void TAdminServerConnection::KeepAlive() { FLastActivity.store(GetTickCount()); }

void TAdminServerConnection::Login(std::string_view CNOnce, std::string_view Auth, std::string_view Version,
                                   std::string_view AdminPassword) {
  if (AnsiCompareText(Version, GetVersionBanner()) != 0) {
    Close();
    return;
  }
  FAuthenticated = SameDigest(MakeLoginDigest(FNOnce, CNOnce, AdminPassword), Auth);
  FLoginTimer->SetEnabled(false);
  if (FAuthenticated) {
    SendLoginResponse();
    return;
  }
  if (++FFailedLogins >= MaxFailedLogins) {
    Close();
    return;
  }
  FLoginTimer->SetEnabled(true);
}

void TAdminServerConnection::LoginTimerFired() {
  FLoginTimer->SetEnabled(false);
  SendLoginResponse();
}

}  // namespace roamlens
