#pragma once
// The parts of the service's HTTP API and stream port that the fan-out benchmark speaks, shared by its
// load generator and its baseline relay.

#include <cstdint>
#include <string>
#include <string_view>

namespace roamlens {

inline constexpr char GetStreamPath[] = "/MobileDevices/GetStream";
inline constexpr char DeviceNameParam[] = "DeviceName";
inline constexpr char PasswordParam[] = "Password";
inline constexpr char MediaParam[] = "Media";
inline constexpr char VideoMedia[] = "Video";
inline constexpr size_t MaxHeaderBytes = 65536;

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
