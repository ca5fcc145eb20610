#include "UTCPIPConfig.h"

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

namespace roamlens {

const TTCPIPConfig& TCPIPConfig() {
  static const TTCPIPConfig config;
  return config;
}

#if defined(__x86_64__) || defined(__i386__)

namespace {
constexpr fpu_control_t MaskedControlWord = 0x133F;
}

void MaskFPUExceptions() {
  fpu_control_t word = MaskedControlWord;
  _FPU_SETCW(word);
}

void RestoreFPUControlWord() {
  fpu_control_t word = __fpu_control;
  _FPU_SETCW(word);
}

#else

// Other processors start with every floating-point exception masked and have no x87 unit.
void MaskFPUExceptions() {}
void RestoreFPUControlWord() {}

#endif

}  // namespace roamlens
