#pragma once
// The product version and its two texts: the dotted number the HTTP API reports and the banner that
// command-protocol peers exchange and compare at login.

#include <cstdint>
#include <string>

namespace roamlens {

enum class TBuildKind { bkAlpha, bkBeta, bkPreview, bkCandidate, bkTest, bkDev, bkFinal };

constexpr int32_t VersionMajor = 7;
constexpr int32_t VersionMinor = 4;
constexpr int32_t VersionRelease = 2;
constexpr int32_t VersionBugfix = 0;
constexpr TBuildKind BuildKind = TBuildKind::bkFinal;
constexpr int32_t BuildKindNumber = 1;

// "7.4.2.0"
std::string GetVersionNumberText();
// The build kind's banner text: "Final", or e.g. "Beta 3".
std::string GetBuildKindText(TBuildKind kind = BuildKind, int32_t number = BuildKindNumber);
// "TELVARIS 7.4.2 Final"; the bugfix number is left out so that such builds still talk to each other.
std::string GetVersionBanner();

}  // namespace roamlens
