// The texts every command screen shares, as the operator sees them: the pause prompt and the
// genre legend. Plain texts, for the assertions and for the simulated operator alike.
#pragma once

namespace videoklub::test {

// The pause prompt as PauseForKey writes it, blanks included.
inline constexpr const char* PausePrompt = " Pritisnite neki taster za nastavak rada ! ";
// The genre legend as ShowGenreLegend writes it.
inline constexpr const char* GenreLegend = "  Akcioni  Drama  S/f  Komedija  Triler";

}  // namespace videoklub::test
