// Name resolution, numeric addresses and connecting, on the socket layer.
#include <memory>
#include <string>
#include <vector>

#include "framework/platform/WinSockNetwork.h"

WinSockNetworkManager::WinSockNetworkManager(TarnApplication* owner) : NetworkManager(owner) {}

bool WinSockNetworkManager::Is_IP_Address(const char* host) { return sys::is_numeric_host(host); }

bool WinSockNetworkManager::IsIPv4Address(const char* host) {
  unsigned char bytes[4];
  return sys::parse_ipv4(host, bytes);
}

bool WinSockNetworkManager::IsIPv6Address(const char* host) {
  unsigned char bytes[16];
  return sys::parse_ipv6(host, bytes);
}

int32_t WinSockNetworkManager::Get_Host_Address(const char* host, String* address) {
  std::vector<sys::SocketAddress> addresses;
  if (!sys::resolve_host(host, &addresses)) {
    error = String("Error looking up '") + host + "'";
    return -1;
  }
  std::string text;
  for (const sys::SocketAddress& candidate : addresses) {
    if (sys::address_text(candidate, &text)) {
      address->Assign(text.data(), int32_t(text.size()));
      return 1;
    }
  }
  error = String("Error looking up '") + host + "': No supported address families found";
  return -1;
}

// Each address in the resolver's order, on one connection object.
NetworkConnection* WinSockNetworkManager::Connect(const char* host, int32_t port, int32_t timeout) {
  std::vector<sys::SocketAddress> addresses;
  if (!sys::resolve_host(host, &addresses)) {
    error = String("Error looking up '") + host + "'";
    return nullptr;
  }
  auto connection = std::make_unique<WinSockNetworkConnection>(application);
  for (const sys::SocketAddress& address : addresses)
    if (connection->Connect(address, port, timeout)) return connection.release();
  error = String("Error connecting to ") + host + " on port " + int(port) + ": " + connection->Error();
  return nullptr;
}

bool WinSockNetworkManager::SameIPv6Address(const char* a, const char* b) {
  unsigned char first[16], second[16];
  return sys::parse_ipv6(a, first) && sys::parse_ipv6(b, second) && std::equal(first, first + 16, second);
}

bool WinSockNetworkManager::IPv4ToText(const unsigned char* address, char* buffer, int32_t size) {
  if (size > 0 && sys::ipv4_text(address, buffer, size_t(size))) return true;
  error = "Invalid IP address";
  return false;
}

bool WinSockNetworkManager::IPv6ToText(const unsigned char* address, char* buffer, int32_t size) {
  if (size > 0 && sys::ipv6_text(address, buffer, size_t(size))) return true;
  error = "Invalid IP address";
  return false;
}
