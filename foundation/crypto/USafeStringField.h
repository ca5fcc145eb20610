#pragma once
// How a TSafeString field travels: a record carries the secret as an encrypted configuration value
// ("EV1:..."), an object (a command) carries its plain text. Include this header wherever a record or
// class with a TSafeString field is walked; the target links roamlens_foundation_crypto.

#include <string_view>

#include "UFuncoesCrypt.h"
#include "URecordSerialization.h"
#include "UTBuffer.h"

namespace roamlens {

template <>
struct TFieldCodec<TSafeString> {
  static constexpr bool Defined = true;

  static void Write(TFieldWriter& Writer, std::string_view Name, const TSafeString& Value) {
    if (Writer.Walk == TFieldWalk::Record)
      Writer.Params.CreateStringParam(Name, TSimpleConfigCrypt::EncryptValue(Value.Text()));
    else
      Writer.Params.CreateStringParam(Name, Value.Text());
  }

  // A plain value is taken as it is: decrypting leaves a text without the "EV1:" element unchanged.
  static void Read(TFieldReader& Reader, std::string_view Name, TSafeString& Value) {
    const std::string text = Reader.Params.ReadStringParam(Name, true);
    if (Reader.Walk == TFieldWalk::Record)
      Value.SetText(TSimpleConfigCrypt::DecryptValue(text));
    else
      Value.SetText(text);
  }
};

}  // namespace roamlens
