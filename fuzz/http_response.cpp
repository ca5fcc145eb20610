// Feeds outside bytes to the HTTP client's response reader: the first byte picks the settings, the
// second the piece size, the rest arrives in pieces and then the connection closes. Reconnects that a
// challenge or redirect asks for are played through. Property: no crash, and the reader never holds
// more than its cap.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "UFuncoes.h"
#include "UHTTPClientCore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace roamlens;
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  const size_t piece = data[1] == 0 ? size : data[1];
  data += 2;
  size -= 2;

  THTTPClientSettings settings;
  settings.ConnectionMode = flags & 3;
  settings.StreamMode = (flags & 4) != 0;
  settings.AllowChunked = (flags & 8) == 0;
  settings.AllowMultipart = (flags & 16) == 0;
  settings.DeliverUnauthorized = (flags & 32) != 0;
  if (flags & 64) settings.CustomBoundary = "--frame";
  THTTPClientCore core(settings);
  core.SetHost("cam.test");
  core.SetUsername("user");
  core.SetPassword("pass");
  THTTPRequestData request;
  request.Method = THTTPRequestMethod::rmGet;
  request.Path = "/a/b";
  core.StartRequest(request);
  core.SendRequest();

  auto check = [&core] {
    if (core.ReceivedSize() > HTTPMaxReceiveSize || core.BodySize() > HTTPMaxReceiveSize) abort();
    bool reconnect = false;
    for (const THTTPClientAction& a : core.TakeActions()) {
      if (a.Kind == THTTPClientActionKind::akReconnect) reconnect = true;
      if (a.Data.size() > MaxDecompressedSize) abort();
    }
    if (reconnect) {
      core.SocketClosed();
      core.SocketConnected(0);
      core.SendRequest();
      (void)core.TakeActions();
    }
  };
  for (size_t pos = 0; pos < size; pos += piece) {
    const size_t n = size - pos < piece ? size - pos : piece;
    core.DataReceived(data + pos, static_cast<int32_t>(n));
    check();
  }
  core.SocketClosed();
  check();
  if (core.State() > HTTPClientState::Failed) abort();
  return 0;
}
