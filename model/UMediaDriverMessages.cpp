/*
 * Keeps a table of translated media driver messages, built from a constant list of identifier,
 * type and text identifier. UpdateMediaDriverMessages translates each entry into a fresh vector
 * and swaps it into a lock-guarded table. GetMediaDriverMessages returns a copy under the same
 * lock, so readers see either the old table or the new one whole. The start-up registration
 * subscribes the update to language changes.
 */
#include "UMediaDriverMessages.h"

#include <array>
#include <mutex>

#include "ULocalization.h"
#include "UTraducao.h"

namespace roamlens {

namespace {

struct TMessageDefinition {
  TMediaDriverMessageID ID;
  TMediaDriverMessageType MsgType;
  const char* TextID;
};

using enum TMediaDriverMessageID;
using enum TMediaDriverMessageType;

// The text identifiers do not follow the message identifiers (resolution messages came later).
constexpr std::array<TMessageDefinition, MediaDriverMessageCount> Definitions = {{
    {midNotSupFrameRateResolutionImageQuality, cmtInfo, "IDS_10000"},
    {midConfigFrameRateResolutionImageQuality, cmtInfo, "IDS_10001"},
    {midObsFrameRateResolutionImageQuality, cmtInfo, "IDS_10002"},
    {midNotSupResolutionImageQuality, cmtInfo, "IDS_10003"},
    {midConfigResolutionImageQuality, cmtInfo, "IDS_10004"},
    {midObsResolutionImageQuality, cmtInfo, "IDS_10005"},
    {midNotSupHTTPPushFrameRateResolutionImageQuality, cmtInfo, "IDS_10006"},
    {midFrameRateLimiter, cmtAttention, "IDS_10007"},
    {midNotSupFrameRate, cmtInfo, "IDS_10008"},
    {midObsFrameRate, cmtInfo, "IDS_10009"},
    {midNotSupImageQuality, cmtInfo, "IDS_10010"},
    {midConfigImageQuality, cmtInfo, "IDS_10011"},
    {midObsImageQuality, cmtInfo, "IDS_10012"},
    {midNotSupFrameRateImageQuality, cmtInfo, "IDS_10013"},
    {midConfigFrameRateImageQuality, cmtInfo, "IDS_10014"},
    {midObsFrameRateImageQuality, cmtInfo, "IDS_10015"},
    {midNotSupResolution, cmtInfo, "IDS_10021"},
    {midConfigResolution, cmtInfo, "IDS_10022"},
    {midObsResolution, cmtInfo, "IDS_10023"},
    {midMPEG4Compliant, cmtAttention, "IDS_10016"},
    {midConfigMJPEG, cmtAttention, "IDS_10017"},
    {midConfigMPEG4, cmtAttention, "IDS_10018"},
    {midConfigH264, cmtAttention, "IDS_10024"},
    {midConfigH265, cmtAttention, "IDS_10028"},
    {midNotSupNativeMJPEG, cmtAttention, "IDS_10019"},
    {midStreamMethodTCP, cmtAttention, "IDS_10020"},
    {midDisableRTSP, cmtAttention, "IDS_10025"},
    {midEnableRTSP, cmtAttention, "IDS_10026"},
    {midDisableHTTPTransport, cmtAttention, "IDS_10027"},
}};

// One entry per identifier but midNone, in identifier order: checked here rather than at run time.
constexpr bool DefinitionsInIDOrder() {
  // Entry i must hold the identifier whose value is i + 1, since midNone takes 0; for example,
  // Definitions[0] is midNotSupFrameRateResolutionImageQuality, value 1.
  for (size_t i = 0; i < Definitions.size(); ++i)
    if (static_cast<size_t>(Definitions[i].ID) != i + 1) return false;
  return true;
}
// With 29 definitions the enumeration must have 30 values, so adding an identifier without its
// definition fails to compile here.
static_assert(Definitions.size() + 1 == EnumCount<TMediaDriverMessageID>());
static_assert(DefinitionsInIDOrder());

struct TMessageTable {
  std::mutex Lock;
  std::vector<TMediaDriverMessage> Items;
};

TMessageTable& Table() {
  // A function-local static is built on first use, so the table exists however early a caller or
  // the notifier reaches it.
  static TMessageTable table;
  return table;
}

}  // namespace

std::vector<TMediaDriverMessage> GetMediaDriverMessages() {
  TMessageTable& table = Table();
  std::lock_guard guard(table.Lock);
  // Returned by value: the copy is made under the lock, so the caller may keep it while the table
  // is rebuilt.
  return table.Items;
}

void UpdateMediaDriverMessages() {
  // Translated before the lock is taken: the language notifier holds its own lock while it calls
  // this, and a reader holding ours must never wait on it.
  std::vector<TMediaDriverMessage> items;
  items.reserve(Definitions.size());
  for (const auto& d : Definitions) items.push_back({d.ID, d.MsgType, GetTranslatedText(d.TextID)});
  TMessageTable& table = Table();
  std::lock_guard guard(table.Lock);
  // Only the move happens under the lock, which keeps readers' waits short.
  table.Items = std::move(items);
}

void RegisterMediaDriverMessagesStartup() { LanguageUpdateNotifier().Subscribe(&UpdateMediaDriverMessages, true); }

}  // namespace roamlens
