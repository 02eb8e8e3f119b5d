// Feeds arbitrary bytes to enter_point as its standard input and checks what
// must hold for every input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/coordinate_entry.hpp"

namespace {

void require(bool holds, const char* what) {
  if (!holds) {
    std::fputs("coordinate_entry_fuzzer: ", stderr);
    std::fputs(what, stderr);
    std::fputs("\n", stderr);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // libFuzzer hands out bytes; the stream reads them as chars.
  const std::string input(reinterpret_cast<const char*>(data),  // NOLINT(*-reinterpret-cast)
                          size);
  std::istringstream in{input};
  std::ostringstream out;
  in.tie(&out);

  const plane::Point entered = plane::enter_point(in, out);

  require(out.str() == std::string{plane::kPromptX} + std::string{plane::kPromptY},
          "the output is not exactly the two prompts");

  // The first read on its own, as enter_point makes it.
  std::istringstream first{input};
  float x = 0.0F;
  first >> x;
  require(entered.x == x, "x is not what the first read takes");
  if (!first.good()) {
    require(entered.y == 0.0F,
            "y is set although the first read left the stream failed or at its end");
  }
  return 0;
}
