// The result list's menu, and what its handlers need beyond the control
// operations of window.h. Window's thread only.
#pragma once

#include <string_view>

namespace luting {

// The menu's items: 复制链接, 复制标题, 复制全部链接, 打开链接.
enum class ResultMenuItem { copyLink, copyTitle, copyAllLinks, openLink };

// Meant for the handler of WindowEvent::resultMenuOpening.
void setResultMenuItemEnabled(ResultMenuItem item, bool enabled);

// The number of rows of a list control (0 for any other name).
int rowCount(std::string_view control);

}  // namespace luting
