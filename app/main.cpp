#include <cstdlib>
#include <iostream>

#include "app/coordinate_entry.hpp"

// Exits 0 once both prompts have reached standard output, whatever the reads
// found, and 1 when standard output could not take them.
int main() {
  [[maybe_unused]] const plane::Point entered = plane::enter_point(std::cin, std::cout);
  std::cout.flush();
  return std::cout.fail() ? EXIT_FAILURE : EXIT_SUCCESS;
}
