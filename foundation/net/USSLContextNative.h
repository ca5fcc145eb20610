#pragma once
// The asio side of a TLS context, for the socket layer's .cpp files only: it brings in asio and OpenSSL.

#include <asio/ssl/context.hpp>

#include "USSLContext.h"

namespace roamlens {

struct TSslContext::TNative {
  asio::ssl::context Context{asio::ssl::context::tls};
};

}  // namespace roamlens
