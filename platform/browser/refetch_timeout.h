// How long a second fetch of a response's body (refetch.h) may go without a byte from the
// server before it fails. The first answer to the same request arrived whole moments before,
// so a server that stays silent this long will not answer in time to be of use. And how long
// a view that is closing waits for such bodies and for the loads it stopped
// (RecordingBrowser::FinishStores): the user who closes it does not wait for a slow server
// (one that holds a long poll, a body that trickles), so what has not come by then is cut off
// and reported as not stored.
#ifndef PLATFORM_BROWSER_REFETCH_TIMEOUT_H_
#define PLATFORM_BROWSER_REFETCH_TIMEOUT_H_

#include <chrono>

namespace lanzhou {

inline constexpr std::chrono::seconds kRefetchTimeout{30};
inline constexpr std::chrono::seconds kCloseWait{2};

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_REFETCH_TIMEOUT_H_
