#include <iostream>

#include "app/coordinate_entry.hpp"

int main() {
  [[maybe_unused]] const plane::Point entered = plane::enter_point(std::cin, std::cout);
}
