/*
 * Walks the pages of an Ogg stream held in a string and edits their headers in place, never
 * changing the string's length. Both granule editors find the pages through oggPages, and finish
 * with refreshOggChecksums because any changed byte makes a page's checksum stale.
 */
#include "ogg_pages.h"

std::vector<size_t> oggPages(const std::string& d) {
    std::vector<size_t> at;
    for (size_t p = 0; p + 27 <= d.size() && d.compare(p, 4, "OggS") == 0;) {
        const size_t segments = static_cast<uint8_t>(d[p + 26]);
        // A page is its 27-byte header, one length byte per segment, and the segments: lengths 255
        // and 10 give 27 + 2 + 265 = 294.
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments; ++i) {
            length += static_cast<uint8_t>(d[p + 27 + i]);
        }
        at.push_back(p);
        p += length;
    }
    return at;
}

void refreshOggChecksums(std::string& d) {
    const std::vector<size_t> at = oggPages(d);
    for (size_t k = 0; k < at.size(); ++k) {
        const size_t end = k + 1 < at.size() ? at[k + 1] : d.size();
        d.replace(at[k] + 22, 4, 4, '\0');
        uint32_t crc = 0;
        for (size_t i = at[k]; i < end; ++i) {
            // Each byte enters at the top of the register, highest bit first, as Ogg's unreflected
            // CRC needs.
            crc ^= static_cast<uint32_t>(static_cast<uint8_t>(d[i])) << 24;
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            }
        }
        for (int i = 0; i < 4; ++i) {
            d[at[k] + 22 + i] = static_cast<char>(crc >> (8 * i));
        }
    }
}

void setLastGranule(std::string& d, uint64_t frames) {
    const std::vector<size_t> at = oggPages(d);
    if (at.empty()) {
        return;
    }
    for (int i = 0; i < 8; ++i) {
        d[at.back() + 6 + i] = static_cast<char>(frames >> (8 * i));
    }
    refreshOggChecksums(d);
}

void shiftGranules(std::string& d, size_t first, size_t last, int64_t delta) {
    const std::vector<size_t> at = oggPages(d);
    for (size_t page = first; page <= last && page <= at.size(); ++page) {
        uint64_t granule = 0;
        // The field is little-endian, so reading starts from its last byte.
        for (int i = 7; i >= 0; --i) {
            granule = granule << 8 | static_cast<uint8_t>(d[at[page - 1] + 6 + i]);
        }
        if (granule == ~uint64_t{0}) {
            continue;
        }
        // Unsigned wrap-around makes a negative delta subtract: 1000 with -200 becomes 800.
        granule += static_cast<uint64_t>(delta);
        for (int i = 0; i < 8; ++i) {
            d[at[page - 1] + 6 + i] = static_cast<char>(granule >> (8 * i));
        }
    }
    refreshOggChecksums(d);
}
