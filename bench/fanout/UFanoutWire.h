#pragma once
// The parts of the service's HTTP API and stream port that the fan-out benchmark speaks, shared by its
// load generator and its baseline relay.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace roamlens {

inline constexpr char GetStreamPath[] = "/MobileDevices/GetStream";
inline constexpr char DeviceNameParam[] = "DeviceName";
inline constexpr char PasswordParam[] = "Password";
inline constexpr char MediaParam[] = "Media";
inline constexpr char VideoMedia[] = "Video";
inline constexpr char MonitorEventsPath[] = "/MobileDevices/MonitorEvents";
inline constexpr size_t MaxHeaderBytes = 65536;

// Every frame the benchmark sends carries its send time: a JPEG comment segment right behind the
// start-of-image marker, holding a tag and the sender's monotonic clock in nanoseconds. The service
// passes the bytes on untouched, so a viewer reads the time back and knows the frame's latency.
inline constexpr size_t SendStampOffset = 2;  // behind FF D8
inline constexpr size_t SendStampBytes = 2 + 2 + 4 + 8;  // FF FE, segment length, tag, time
// The frame with room for a stamp (zero time) behind its start-of-image marker; a frame that is no
// JPEG is returned as it is.
std::vector<uint8_t> WithSendStampRoom(const std::vector<uint8_t>& Jpeg);
// Writes the time into a frame made by WithSendStampRoom.
void PutSendStamp(uint8_t* Frame, uint64_t MonotonicNs);
// The time of a stamped frame's first bytes (at least SendStampOffset + SendStampBytes); false when
// they hold no stamp.
bool ReadSendStamp(const uint8_t* Frame, size_t Len, uint64_t& MonotonicNs);
// The monotonic clock every process on the machine shares.
uint64_t MonotonicNs();

// Percent-encodes everything but the unreserved characters.
std::string QueryEscape(std::string_view Text);
// Connects a blocking TCP socket to Host:Port with Nagle's algorithm off; -1 with Error on failure.
int ConnectTcp(const std::string& Host, uint16_t Port, std::string& Error);
// A blocking TCP listener on 127.0.0.1 and a port the system picks; -1 on failure.
int ListenLoopback(uint16_t& Port);
bool SendAll(int Socket, const void* Data, size_t Len);
// Reads up to and including the blank line that ends an HTTP header; false when the peer closed
// first or the header grows beyond MaxHeaderBytes. Bytes read behind the header go to Rest.
bool ReadHttpHeader(int Socket, std::string& Header, std::string& Rest);

}  // namespace roamlens
