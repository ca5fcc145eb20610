#pragma once
// Seeds of the record fuzz targets: when ROAMLENS_FUZZ_SEED_DIR names a folder, a round-trip table
// writes each of its blocks there as one file, the byte that selects the target's reader, then the
// bytes.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "UBaseTypes.h"

namespace roamlens::testkit {

inline void WriteFuzzSeed(uint8_t Reader, const std::string& Name, const TBytes& Data) {
  const char* folder = std::getenv("ROAMLENS_FUZZ_SEED_DIR");
  if (!folder) return;
  std::string file = Name;
  for (char& c : file)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  std::ofstream out(std::string(folder) + "/" + file, std::ios::binary);
  out.put(static_cast<char>(Reader));
  out.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
}

}  // namespace roamlens::testkit
