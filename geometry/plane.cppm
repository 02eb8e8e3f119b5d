// The module plane: Point and quadrants, as geometry/point.hpp gives them,
// for `import plane;`. The vector width and the floating-point flags are
// those the module is built with.
module;

#include "geometry/point.hpp"

export module plane;

export namespace plane {
using plane::Point;
using plane::quadrants;
}  // namespace plane
