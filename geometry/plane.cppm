// The module plane: Point and quadrants, as geometry/point.hpp gives them,
// for `import plane;`. The vector width and the floating-point flags are
// those of the build that compiles this interface: with CMake, each
// consumer's own.
module;

#include "geometry/point.hpp"

export module plane;

export namespace plane {
using plane::Point;
using plane::quadrants;
using plane::quadrants_path;
using plane::cap_quadrants;
}  // namespace plane
