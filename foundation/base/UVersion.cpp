/*
 * Builds the version texts from the constants in UVersion.h. The dotted number has all four parts,
 * while the banner has three parts followed by the build kind text.
 */
#include "UVersion.h"

namespace roamlens {

std::string GetVersionNumberText() {
  return std::to_string(VersionMajor) + "." + std::to_string(VersionMinor) + "." + std::to_string(VersionRelease) + "." +
         std::to_string(VersionBugfix);
}

std::string GetBuildKindText(TBuildKind kind, int32_t number) {
  const std::string n = std::to_string(number);
  switch (kind) {
    case TBuildKind::bkAlpha: return "Alpha " + n;
    case TBuildKind::bkBeta: return "Beta " + n;
    case TBuildKind::bkPreview: return "Preview " + n;
    case TBuildKind::bkCandidate: return "Candidate " + n;
    case TBuildKind::bkTest: return "Test " + n;
    case TBuildKind::bkDev: return "Dev " + n;
    // A final build's text carries no number, so the number argument is ignored for it.
    case TBuildKind::bkFinal: break;
  }
  return "Final";
}

std::string GetVersionBanner() {
  // With the defaults, the build kind text here is "Final".
  return "TELVARIS " + std::to_string(VersionMajor) + "." + std::to_string(VersionMinor) + "." +
         std::to_string(VersionRelease) + " " + GetBuildKindText();
}

}  // namespace roamlens
