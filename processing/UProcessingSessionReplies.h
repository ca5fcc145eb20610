#pragma once
// The session replies of a processing server (the session created, a frame taken) carry a String
// "ResponseCode" and a String "SessionErrorCode", each the name of a member. A name that is missing
// or names no member gives no valid value and leaves its field at the default, the success member,
// so both families' replies keep a `bool CodesValid` (true when both named a member) and their
// clients hand such a reply on as failed. A reply class names ResponseCode, SessionErrorCode and
// CodesValid, and loads through its field table.

#include "UCommParams.h"
#include "UEnumParams.h"

namespace roamlens {

inline constexpr const char* SResponseCodeParam = "ResponseCode";
inline constexpr const char* SSessionErrorCodeParam = "SessionErrorCode";

// Loads Reply through its field table, then records whether both codes, as received, named a member.
template <class TReply>
bool LoadSessionReplyCodes(TReply& Reply, TCommParams& Params) {
  const bool result = Reply.TCommCommand::LoadParams(Params);
  Reply.CodesValid = EnumNameParamIsMember<decltype(Reply.ResponseCode)>(Params, SResponseCodeParam) &&
                     EnumNameParamIsMember<decltype(Reply.SessionErrorCode)>(Params, SSessionErrorCodeParam);
  return result;
}

// The session error Reply is handed on with: its own when its codes were valid, else Failed (the
// family's general error), so that every user of the reply takes it as a failed one.
template <class TReply>
auto ReplySessionError(const TReply& Reply, decltype(TReply::SessionErrorCode) Failed) {
  return Reply.CodesValid ? Reply.SessionErrorCode : Failed;
}

}  // namespace roamlens
