module;

#include <cstddef>

export module wrapped;

export extern "C++" {
#include <geometry/point.hpp>
}
