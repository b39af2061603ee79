#include <cstddef>
#include <cstdint>
#include <string_view>

#include "http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t end = kestrune::testbed::FindHeadEnd(bytes);
  auto request = kestrune::testbed::ParseHttpRequest(
      end == std::string_view::npos ? bytes : bytes.substr(0, end));
  if (request) {
    request->Header("icy-metadata");
    request->Param("id");
  }
  return 0;
}
