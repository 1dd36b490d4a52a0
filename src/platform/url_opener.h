// Opening a link with the desktop's handler for its scheme (for magnet: links
// usually the torrent client). Window's thread only.
#pragma once

#include <string>
#include <string_view>

namespace luting {

// Hands a GBK link to the opener; false when the opener declined it.
bool openUrl(std::string_view gbkUrl);

// What openUrl hands a link to, as UTF-8. The system's (openWithSystem)
// unless replaced; tests put their own in place.
using UrlOpener = bool (*)(const std::string& utf8Url);
// Sets the opener (null: the desktop's) and returns the one it replaces.
UrlOpener setUrlOpener(UrlOpener opener);

// The system's opener, from the platform layer: the desktop's handler for
// the link's scheme (QDesktopServices on Linux, ShellExecuteW on Windows).
bool openWithSystem(const std::string& utf8Url);

}  // namespace luting
