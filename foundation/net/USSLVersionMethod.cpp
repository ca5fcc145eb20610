/*
 * Converts TSSLVersionMethod values to and from their member names through one table indexed by
 * the enum's number, and reads and writes them as string fields of records.
 */
#include "USSLVersionMethod.h"

#include <string>

#include "UText.h"

namespace roamlens {

// The order must match the enumeration, because a value's number is its index here.
const char* const SSLVersionMethodNames[SSLVersionMethodCount] = {"sslVerMax",    "sslVerSSL3",   "sslVerTLS1",
                                                                  "sslVerTLS1_1", "sslVerTLS1_2", "sslVerTLS1_3"};

const char* SSLVersionMethodName(TSSLVersionMethod Value) {
  const auto index = static_cast<size_t>(Value);
  // A value outside the table gives an empty name.
  return index < SSLVersionMethodCount ? SSLVersionMethodNames[index] : "";
}

bool SSLVersionMethodFromName(std::string_view Name, TSSLVersionMethod& Value) {
  for (size_t i = 0; i < SSLVersionMethodCount; ++i) {
    if (Name == SSLVersionMethodNames[i]) {
      Value = static_cast<TSSLVersionMethod>(i);
      return true;
    }
  }
  return false;
}

void TFieldCodec<TSSLVersionMethod>::Write(TFieldWriter& Writer, std::string_view Name, const TSSLVersionMethod& Value) {
  Writer.Params.CreateStringParam(Name, SSLVersionMethodName(Value));
}

void TFieldCodec<TSSLVersionMethod>::Read(TFieldReader& Reader, std::string_view Name, TSSLVersionMethod& Value) {
  const std::string text = Reader.Params.ReadStringParam(Name, true);
  // An absent or empty field also leaves Value unchanged.
  if (text.empty()) return;
  for (size_t i = 0; i < SSLVersionMethodCount; ++i) {
    if (SameTextNoLocale(text, SSLVersionMethodNames[i])) {
      Value = static_cast<TSSLVersionMethod>(i);
      return;
    }
  }
}

}  // namespace roamlens
