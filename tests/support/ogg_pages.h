// Test helpers over the pages of an Ogg file held in memory: where each page starts, fresh
// checksums after a page was changed on purpose, a new granule position for the last page, and
// granule positions that lie.
// Written from the container's layout, independent of the program's own check. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Offsets of the pages, read from their own headers.
std::vector<size_t> oggPages(const std::string& d);
// Recomputes every page's CRC32 (polynomial 0x04C11DB7, bit by bit, the checksum field as 0).
void refreshOggChecksums(std::string& d);
// The last page says the stream is `frames` sample frames long; checksums refreshed.
void setLastGranule(std::string& d, uint64_t frames);
// Adds delta to the granule positions of pages first to last (counted from 1, as page numbers are
// reported; those without one, -1, keep it); checksums refreshed.
void shiftGranules(std::string& d, size_t first, size_t last, int64_t delta);
