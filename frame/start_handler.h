// The Start button (按钮1): checks and completes the address in 编辑框1, clears the browser
// cache, shows the capture window and starts the capture run.
#ifndef FRAME_START_HANDLER_H_
#define FRAME_START_HANDLER_H_

#include "frame/frame_actions.h"
#include "platform/toolkit/toolkit.h"
#include "runtime/text.h"

namespace lanzhou {

// The Start handler, on the UI thread. Each step reads the address box afresh:
//  1. no "." in the address: "请输入正确的域名!" and nothing else happens;
//  2. neither "http://" nor "https://" anywhere in it (case-sensitive): a message, then
//     "http://" is put in front;
//  3. no second "." after the first one (the path counts): a message, then the scheme is
//     removed and put back with "www." after it (see AddWww);
//  3a. the browser cache is taken for this capture (FrameActions::hold_browser_cache): while
//     another instance's capture holds it, the message "另一个程序正在使用浏览器缓存获取网站..."
//     is shown and nothing else happens (the cache, the server and Start stay as they are);
//  4. the preview server is stopped; 5. the address is lower-cased (ASCII letters);
//  6, 7. 按钮1 disabled, caption "正在清除缓存.."; 8. the cache is cleared, waited for;
//  9. caption "正在获取.."; 10. the capture window, modally; 11. the capture run is started.
// Messages go through `toolkit`.ShowMessage and the handler goes on once the user closed them.
void StartHandler(Toolkit& toolkit, const FrameActions& actions);

// Step 3's rewrite. The address's own scheme is the one of "http://" and "https://" that
// occurs first in it ("http://" when neither does). An https address loses every "https://"
// and every "http://" and gets "https://www." in front. Any other address loses every
// "http://" and gets "http://www." in front, exactly as before secure addresses were known:
// a "https://" inside its query stays.
Text AddWww(const Text& address);

}  // namespace lanzhou

#endif  // FRAME_START_HANDLER_H_
