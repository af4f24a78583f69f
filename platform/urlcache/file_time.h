// Time values of the index file: FILETIME (100 ns ticks since 1601-01-01 UTC), FAT date and
// time (DOS format, UTC), and the "MM/DD/YYYY HH:MM:SS" text of the cache listing.
#ifndef PLATFORM_URLCACHE_FILE_TIME_H_
#define PLATFORM_URLCACHE_FILE_TIME_H_

#include <chrono>
#include <cstdint>
#include <string>

namespace lanzhou {

using CacheClock = std::chrono::system_clock;

// FILETIME of a moment; 0 (not set) for moments before 1601.
uint64_t FileTimeFromTimePoint(CacheClock::time_point t);
// FAT time of a moment (UTC, 2-second steps); 0 for moments outside 1980 to 2107.
uint32_t FatTimeFromTimePoint(CacheClock::time_point t);
// Appends "MM/DD/YYYY HH:MM:SS" (UTC, fractions dropped); appends nothing for 0, the value
// that means "not set".
void AppendListingTime(uint64_t file_time, std::string* out);

}  // namespace lanzhou

#endif  // PLATFORM_URLCACHE_FILE_TIME_H_
