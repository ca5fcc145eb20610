/*
 * Builds and parses a datagram that announces services by network name, service name and port, and
 * keeps those services in a list indexed two ways. TAnnouncedServicesList owns each entry in
 * FItems and maps a case-folded name key to it in FByName, so the two must change together. Add
 * refuses a name or port already present. EncodeAnnouncement writes a header and up to 255
 * entries; DecodeAnnouncement reads them into a list and returns the bytes it consumed, or 0 when
 * the datagram does not parse.
 */
#include "UAnnouncementDatagram.h"

#include <algorithm>
#include <cstring>

#include "UText.h"

namespace roamlens {

namespace {

void PutBE16(TBytes& out, size_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void PutText(TBytes& out, const std::string& utf8) {
  AnsiString ansi = Utf8ToAnsi(utf8);
  // Texts are sent as ANSI bytes behind a big-endian 16-bit length, so anything beyond 65535 bytes
  // is cut.
  if (ansi.bytes.size() > 0xFFFF) ansi.bytes.resize(0xFFFF);
  PutBE16(out, ansi.bytes.size());
  out.insert(out.end(), ansi.bytes.begin(), ansi.bytes.end());
}

uint16_t ReadBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

std::string NameKey(std::string_view network, std::string_view service) {
  std::string key;
  AppendFoldedKeyPart(key, network);
  AppendFoldedKeyPart(key, service);
  return key;
}

}  // namespace

// The length prefix keeps ("ab","c") and ("a","bc") apart as keys. It is in host byte order
// because the key only lives in memory.
void AppendFoldedKeyPart(std::string& Key, std::string_view Text) {
  const std::string folded = AnsiFoldCase(Text);
  const uint32_t n = static_cast<uint32_t>(folded.size());
  Key.append(reinterpret_cast<const char*>(&n), sizeof n);
  Key += folded;
}

TAnnouncedService* TAnnouncedServicesList::Items(int32_t index) const {
  return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

TAnnouncedService* TAnnouncedServicesList::LocateByName(std::string_view network, std::string_view service) const {
  const auto it = FByName.find(NameKey(network, service));
  return it == FByName.end() ? nullptr : it->second;
}

TAnnouncedService* TAnnouncedServicesList::LocateByPort(uint16_t port) const {
  for (const auto& s : FItems)
    if (s->Port == port) return s.get();
  return nullptr;
}

bool TAnnouncedServicesList::Add(std::string_view network, std::string_view service, uint16_t port,
                                 uint8_t dataVersion, const TBytes& data) {
  std::string key = NameKey(network, service);
  // A name that matches once case-folded, or a port already in use, rejects the new entry.
  if (FByName.count(key) != 0 || LocateByPort(port)) return false;
  auto s = std::make_unique<TAnnouncedService>();
  s->Network = std::string(network);
  s->Service = std::string(service);
  s->Port = port;
  s->DataVersion = dataVersion;
  s->Data = data;
  FByName.emplace(std::move(key), s.get());
  FItems.push_back(std::move(s));
  return true;
}

void TAnnouncedServicesList::Remove(TAnnouncedService* service) {
  const auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& s) { return s.get() == service; });
  if (it == FItems.end()) return;
  // The map entry is removed before the unique_ptr that owns the service is erased; the caller's
  // pointer is invalid afterwards.
  FByName.erase(NameKey(service->Network, service->Service));
  FItems.erase(it);
}

void TAnnouncedServicesList::Clear() {
  FByName.clear();
  FItems.clear();
}

void EncodeAnnouncement(uint8_t packetType, const TAnnouncedServicesList& list, TBytes& datagram) {
  // The count is one byte, so only the first 255 entries in list order are written.
  const int32_t count = std::min(list.Count(), 255);
  datagram.assign(AnnouncementMagic, AnnouncementMagic + 6);
  datagram.push_back(AnnouncementVersion);
  datagram.push_back(packetType);
  datagram.push_back(static_cast<uint8_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const TAnnouncedService& s = *list.Items(i);
    PutBE16(datagram, s.Port);
    PutText(datagram, s.Network);
    PutText(datagram, s.Service);
    datagram.push_back(s.DataVersion);
    const size_t d = std::min<size_t>(s.Data.size(), 0xFFFF);
    PutBE16(datagram, d);
    datagram.insert(datagram.end(), s.Data.begin(), s.Data.begin() + static_cast<std::ptrdiff_t>(d));
  }
}

int32_t DecodeAnnouncement(const void* data, size_t len, uint8_t& packetType, TAnnouncedServicesList& list) {
  // Anything not longer than the magic, version and packet type bytes leaves no room for the
  // count.
  if (len <= 8) return 0;
  const auto* in = static_cast<const uint8_t*>(data);
  // packetType is written before the magic and version are checked, so it is set even for a
  // rejected datagram.
  packetType = in[7];
  if (std::memcmp(in, AnnouncementMagic, 6) != 0 || in[6] != AnnouncementVersion) return 0;
  const uint8_t count = in[8];
  if (count == 0) return static_cast<int32_t>(AnnouncementHeaderSize);

  size_t pos = AnnouncementHeaderSize;
  int read = 0;
  // Keeps going while a port and a length still fit. Every later field is checked against len
  // before it is read, and a short field rejects the whole datagram.
  while (len - pos > 3) {
    const uint16_t port = ReadBE16(in + pos);
    const size_t n = ReadBE16(in + pos + 2);
    pos += 4;
    if (n > len - pos) return 0;
    const std::string network = AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(in + pos), n));
    pos += n;
    if (len - pos < 2) return 0;
    const size_t s = ReadBE16(in + pos);
    pos += 2;
    if (s > len - pos) return 0;
    const std::string service = AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(in + pos), s));
    pos += s;
    if (len - pos < 3) return 0;
    const uint8_t dataVersion = in[pos];
    const size_t d = ReadBE16(in + pos + 1);
    pos += 3;
    if (d > len - pos) return 0;
    // An entry that Add refuses as a duplicate is dropped, but it still counts toward count.
    list.Add(network, service, port, dataVersion, TBytes(in + pos, in + pos + d));
    pos += d;
    // Returns the position right behind the count-th entry; any bytes after it are left unread.
    if (++read == count) return static_cast<int32_t>(pos);
  }
  return 0;
}

std::string MakeSecureServiceName(std::string_view service) { return std::string(service) + " " + SecureServiceTag; }

// The tag may appear anywhere in the name, not only as the suffix that MakeSecureServiceName adds.
bool IsSecureServiceName(std::string_view service) { return service.find(SecureServiceTag) != std::string_view::npos; }

std::string ServiceNameWithoutTags(std::string_view service) {
  // Keeps the trimmed text before the first '@', for example "Cam 1 @x" gives "Cam 1".
  const size_t at = service.find('@');
  if (at == std::string_view::npos) return std::string(service);
  return std::string(Trim(service.substr(0, at)));
}

}  // namespace roamlens
