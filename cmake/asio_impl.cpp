// The one translation unit that compiles standalone asio and its TLS support.
#include <asio/impl/src.hpp>
#include <asio/ssl/impl/src.hpp>
