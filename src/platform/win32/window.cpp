// The window layer over USER32. So far only the message turn that the text
// routines give between markers; the window itself comes later.
#include "platform/window.h"

#include <windows.h>

namespace luting {

void processPendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {  // left for the message loop to see
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace luting
