#pragma once
// Makes gzip-format test input (one member), which the system itself never writes.

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace roamlens::gziptest {

inline std::vector<uint8_t> Gzip(const std::vector<uint8_t>& Input) {
  z_stream zs{};
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(Input.size())) + 32);
  zs.next_in = const_cast<Bytef*>(Input.data());
  zs.avail_in = static_cast<uInt>(Input.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace roamlens::gziptest
