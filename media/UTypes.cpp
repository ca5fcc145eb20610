/*
 * Classifies frame-type codes and keeps the two default profile names in the active language. Both
 * names sit in one mutex-guarded function-local static; readers get copies under the lock, while
 * UpdateDefaultProfileNames, subscribed to language changes by RegisterMediaTypesStartup, replaces
 * them.
 */
#include "UTypes.h"

#include <mutex>

#include "ULocalization.h"
#include "UTraducao.h"

namespace roamlens {

bool IsInitFrameType(TVideoFrameType frameType) {
  switch (frameType) {
    case 1: case 10: case 11: case 100: case 200: case 300: case 400: case 500:
      return true;
    default:
      return false;
  }
}

uint8_t AudioFrameTypeToCompression(TAudioFrameType frameType) {
  if (frameType == 1) return 1;
  if (frameType == 100 || frameType == 101) return 2;
  // Every G.726 code from 400 to 407 maps to 5; for example, 403 (40 kbit/s AAL2) gives 5.
  if (frameType >= 400 && frameType <= 407) return 5;
  if (frameType == 800 || frameType == 801) return 9;
  return 0;
}

const char* const KDefaultRecordingProfileNameID = "IDS_16000";
const char* const KDefaultLiveProfileNameID = "IDS_16002";

namespace {

// Written by the language procedure, read by any thread.
struct TDefaultProfileNames {
  std::mutex Lock;
  // These start as the untranslated identifiers and stay so until the first language update.
  std::string Recording = KDefaultRecordingProfileNameID;
  std::string Live = KDefaultLiveProfileNameID;
};

TDefaultProfileNames& ProfileNames() {
  // A function-local static is built on first use, so the lock exists before any caller touches
  // it.
  static TDefaultProfileNames names;
  return names;
}

}  // namespace

std::string DefaultRecordingProfileName() {
  std::lock_guard<std::mutex> g(ProfileNames().Lock);
  return ProfileNames().Recording;
}

std::string DefaultLiveProfileName() {
  std::lock_guard<std::mutex> g(ProfileNames().Lock);
  return ProfileNames().Live;
}

void UpdateDefaultProfileNames() {
  // Translated before the lock: the translation may itself wait for the language notifier.
  std::string recording = GetTranslatedText(KDefaultRecordingProfileNameID);
  std::string live = GetTranslatedText(KDefaultLiveProfileNameID);
  // Both names are replaced under one lock, so a reader never sees one translated and the other
  // stale.
  std::lock_guard<std::mutex> g(ProfileNames().Lock);
  ProfileNames().Recording = std::move(recording);
  ProfileNames().Live = std::move(live);
}

void RegisterMediaTypesStartup() { LanguageUpdateNotifier().Subscribe(&UpdateDefaultProfileNames, true); }

void UnregisterMediaTypesStartup() { LanguageUpdateNotifier().Unsubscribe(&UpdateDefaultProfileNames); }

}  // namespace roamlens
