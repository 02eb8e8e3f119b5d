// The program's dialogue: prompts for the two coordinates of a point and
// reads them.
#pragma once

#include <iosfwd>
#include <string_view>

#include "geometry/point.hpp"

namespace plane {

// The prompts, as the program writes them. The tests read them from here.
inline constexpr std::string_view kPromptX = "X: ";
inline constexpr std::string_view kPromptY = "Y: ";

// Writes kPromptX to `out`, extracts a float from `in`, writes kPromptY,
// extracts a second float, and returns the point made of the two. Each prompt
// reaches the console before its read waits when `in` is tied to `out`, as
// std::cin is to std::cout.
//
// A read that fails leaves `in` failed, and the read after it then fails at
// once without consuming input. A coordinate that no read has set is 0; one
// whose read found no number is 0 too, and one out of float's range is the
// largest finite float of its sign (with `in` failed). The input after the
// second number stays in `in`. A prompt that `out` cannot take leaves `out`
// failed and the reads as they are.
[[nodiscard]] Point enter_point(std::istream& in, std::ostream& out);

}  // namespace plane
