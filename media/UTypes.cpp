#include "UTypes.h"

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
  if (frameType >= 400 && frameType <= 407) return 5;
  if (frameType == 800 || frameType == 801) return 9;
  return 0;
}

}  // namespace roamlens
