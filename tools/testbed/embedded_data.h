#pragma once

#include <string_view>

namespace kestrune::testbed {

// The files of tools/testbed/data, compiled in so the test bed runs from any directory. `name` is
// the path below data/, e.g. "default.ini" or "feeds/point-of-inquiry.xml". Empty when absent.
std::string_view EmbeddedFile(std::string_view name);

}  // namespace kestrune::testbed
