#include "app/coordinate_entry.hpp"

#include <istream>
#include <ostream>

namespace plane {

Point enter_point(std::istream& in, std::ostream& out) {
  // A read that finds nothing at all leaves its target untouched.
  float x = 0.0F;
  float y = 0.0F;
  out << kPromptX;
  in >> x;
  out << kPromptY;
  in >> y;
  return Point{x, y};
}

}  // namespace plane
