#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tallyglass {

// The most characters of what a server sent that an error text keeps.
inline constexpr std::size_t maxResponseTextCharacters = 300;

// Text that came with a response, made fit for an error text, which is shown
// in a line or two and stored in the state file: every run of white space
// (line breaks included) becomes one space, none is left at either end, each
// other control character (C0, DEL, C1) and each bidirectional control becomes
// U+FFFD, and at most maxResponseTextCharacters characters are kept, cut
// between two graphemes, so a letter keeps its marks. Absent when the bytes
// are not valid UTF-8.
[[nodiscard]] std::optional<std::string> responseTextForError(std::string_view bytes);

}  // namespace tallyglass
