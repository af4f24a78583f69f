// The data blocks only the program lanzhou carries, byte for byte as the build made them: the
// preview server webserver.exe (written out when the preview starts), the skin library and the
// skin data (never written to disk), and the four packed texts of the main window.
#ifndef DATA_PROGRAM_BLOCKS_H_
#define DATA_PROGRAM_BLOCKS_H_

#include <cstdint>
#include <span>
#include <string_view>

namespace lanzhou {

namespace blocks {
inline constexpr std::string_view kWebServer = "webserver.exe";
inline constexpr std::string_view kSkinLibrary = "skin library";
inline constexpr std::string_view kSkinData = "skin data";
inline constexpr std::string_view kPackedText[4] = {"packed text 1", "packed text 2",
                                                    "packed text 3", "packed text 4"};
}  // namespace blocks

// The block of that name; empty for an unknown name (and for webserver.exe in a build that
// has no preview server yet). The data lives as long as the program.
std::span<const std::uint8_t> ProgramBlock(std::string_view name);

}  // namespace lanzhou

#endif  // DATA_PROGRAM_BLOCKS_H_
