// How long a second fetch of a response's body (refetch.h) may go without a byte from the
// server before it fails. The first answer to the same request arrived whole moments before,
// so a server that stays silent this long will not answer in time to be of use; a view that
// is closing waits no longer than this for the bodies being fetched again
// (RecordingBrowser::FinishStores).
#ifndef PLATFORM_BROWSER_REFETCH_TIMEOUT_H_
#define PLATFORM_BROWSER_REFETCH_TIMEOUT_H_

#include <chrono>

namespace lanzhou {

inline constexpr std::chrono::seconds kRefetchTimeout{30};

}  // namespace lanzhou

#endif  // PLATFORM_BROWSER_REFETCH_TIMEOUT_H_
