#pragma once
// The connection to a processing server of either family once logged in: the replies to the
// session requests, each passed on as an event of the family's client. Traits, beyond what
// TProcessingServerClient asks of it, names:
//
//   using CreateSessionResponse = ...;     // Name, ResponseCode, SessionErrorCode, CodesValid
//   using DeleteSessionResponse = ...;     // Name, OK
//   using ClearSessionsResponse = ...;     // OK
//   using SessionReady = ...;              // Name
//   using SessionInputDataResponse = ...;  // Name, ResponseCode, SessionErrorCode, CodesValid
//   using CreateSessionResponseCode = ...;
//   using SessionInputDataResponseCode = ...;
//   using SessionError = ...;
//   static constexpr SessionError FailedReplyError = ...;  // what a reply with unknown codes reports
//
// The family's FillCommandTable starts with FillSessionReplies, then adds the commands of its own.

#include <functional>
#include <string>

#include "UProcessingServerClient.h"
#include "UProcessingSessionReplies.h"

namespace roamlens {

template <class Self, class Traits>
class TProcessingNetworkClient : public TProcessingServerClient<Self, Traits> {
public:
  using TCreateSessionResponseCode = typename Traits::CreateSessionResponseCode;
  using TSessionInputDataResponseCode = typename Traits::SessionInputDataResponseCode;
  using TSessionError = typename Traits::SessionError;

  using TProcessingServerClient<Self, Traits>::TProcessingServerClient;

  std::function<void(Self* Sender, const std::string& Name, TCreateSessionResponseCode ResponseCode,
                     TSessionError SessionErrorCode)>
      OnCreateSessionResponse;
  std::function<void(Self* Sender, const std::string& Name, bool OK)> OnDeleteSessionResponse;
  std::function<void(Self* Sender, bool OK)> OnClearSessionsResponse;
  std::function<void(Self* Sender, const std::string& Name)> OnSessionReady;
  std::function<void(Self* Sender, const std::string& Name, TSessionInputDataResponseCode ResponseCode,
                     TSessionError SessionErrorCode)>
      OnSessionInputDataResponse;

protected:
  // A creation or input reply whose "ResponseCode" or "SessionErrorCode" names no member arrives
  // at its handler as failed, with the family's general session error.
  static void FillSessionReplies(TProcessingCommandTable<Self>& Table) {
    Table.template On<typename Traits::CreateSessionResponse>(
        [](Self& Client, const typename Traits::CreateSessionResponse& C) {
          Client.DoCreateSessionResponse(C.Name, C.ResponseCode, ReplySessionError(C, Traits::FailedReplyError));
        });
    Table.template On<typename Traits::DeleteSessionResponse>(
        [](Self& Client, const typename Traits::DeleteSessionResponse& C) {
          Client.DoDeleteSessionResponse(C.Name, C.OK);
        });
    Table.template On<typename Traits::ClearSessionsResponse>(
        [](Self& Client, const typename Traits::ClearSessionsResponse& C) { Client.DoClearSessionsResponse(C.OK); });
    Table.template On<typename Traits::SessionReady>(
        [](Self& Client, const typename Traits::SessionReady& C) { Client.DoSessionReady(C.Name); });
    Table.template On<typename Traits::SessionInputDataResponse>(
        [](Self& Client, const typename Traits::SessionInputDataResponse& C) {
          Client.DoSessionInputDataResponse(C.Name, C.ResponseCode, ReplySessionError(C, Traits::FailedReplyError));
        });
  }

  virtual void DoCreateSessionResponse(const std::string& Name, TCreateSessionResponseCode ResponseCode,
                                       TSessionError SessionErrorCode) {
    if (OnCreateSessionResponse) OnCreateSessionResponse(static_cast<Self*>(this), Name, ResponseCode, SessionErrorCode);
  }
  virtual void DoDeleteSessionResponse(const std::string& Name, bool OK) {
    if (OnDeleteSessionResponse) OnDeleteSessionResponse(static_cast<Self*>(this), Name, OK);
  }
  virtual void DoClearSessionsResponse(bool OK) {
    if (OnClearSessionsResponse) OnClearSessionsResponse(static_cast<Self*>(this), OK);
  }
  virtual void DoSessionReady(const std::string& Name) {
    if (OnSessionReady) OnSessionReady(static_cast<Self*>(this), Name);
  }
  virtual void DoSessionInputDataResponse(const std::string& Name, TSessionInputDataResponseCode ResponseCode,
                                          TSessionError SessionErrorCode) {
    if (OnSessionInputDataResponse)
      OnSessionInputDataResponse(static_cast<Self*>(this), Name, ResponseCode, SessionErrorCode);
  }
};

}  // namespace roamlens
