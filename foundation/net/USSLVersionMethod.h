#pragma once
// The TLS protocol versions that settings and records name, apart from the TLS contexts themselves so
// that the records carrying them need no TLS library.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "URecordSerialization.h"

namespace roamlens {

// Protocol versions a TLS context accepts at its bounds. sslVerMax is the highest the library knows.
enum class TSSLVersionMethod : uint8_t { sslVerMax, sslVerSSL3, sslVerTLS1, sslVerTLS1_1, sslVerTLS1_2, sslVerTLS1_3 };

constexpr size_t SSLVersionMethodCount = 6;
extern const char* const SSLVersionMethodNames[SSLVersionMethodCount];
const char* SSLVersionMethodName(TSSLVersionMethod Value);
// Exact member name; false when Name is none of them.
bool SSLVersionMethodFromName(std::string_view Name, TSSLVersionMethod& Value);

// TLS protocol versions travel in records as their member names, read ignoring the case of A-Z like
// every other enumeration; an unknown name leaves the field as it was.
template <>
struct TFieldCodec<TSSLVersionMethod> {
  static constexpr bool Defined = true;
  static void Write(TFieldWriter& Writer, std::string_view Name, const TSSLVersionMethod& Value);
  static void Read(TFieldReader& Reader, std::string_view Name, TSSLVersionMethod& Value);
};

}  // namespace roamlens
