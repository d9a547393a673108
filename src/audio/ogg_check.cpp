#include "ogg_check.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr size_t PAGE_HEADER = 27;
constexpr uint8_t FLAG_CONTINUED = 0x01;
constexpr uint8_t FLAG_BEGIN = 0x02;
constexpr uint8_t FLAG_END = 0x04;
constexpr int MAX_CHANNELS = 8;     // SDL2 opens at most 8 channels
constexpr uint32_t MIN_RATE = 8000; // rates a sound card plays
constexpr uint32_t MAX_RATE = 192000;
constexpr size_t ID_HEADER = 30;

// Ogg's CRC32: polynomial 0x04C11DB7, not reflected, starting from 0, no final inversion.
const std::array<uint32_t, 256> _CRC_TABLE = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
        }
        table[i] = r;
    }
    return table;
}();

uint32_t crcUpdate(uint32_t crc, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        crc = (crc << 8) ^ _CRC_TABLE[((crc >> 24) ^ p[i]) & 0xFF];
    }
    return crc;
}

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint64_t le64(const uint8_t* p) {
    return static_cast<uint64_t>(le32(p)) | static_cast<uint64_t>(le32(p + 4)) << 32;
}

bool isHeader(const std::string& packet, uint8_t type) {
    return packet.size() >= 7 && static_cast<uint8_t>(packet[0]) == type &&
           packet.compare(1, 6, "vorbis") == 0;
}

std::string checkIdentification(const std::string& p) {
    if (p.size() != ID_HEADER || !isHeader(p, 1)) {
        return "identification header: missing";
    }
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p.data());
    if (le32(b + 7) != 0) {
        return "identification header: unsupported Vorbis version";
    }
    if (b[11] < 1 || b[11] > MAX_CHANNELS) {
        return "identification header: " + std::to_string(b[11]) + " channels (the audio device plays 1 to " +
               std::to_string(MAX_CHANNELS) + ")";
    }
    const uint32_t rate = le32(b + 12);
    if (rate < MIN_RATE || rate > MAX_RATE) {
        return "identification header: rate " + std::to_string(rate);
    }
    // Block sizes are powers of two from 2^6 to 2^13; the short one may not exceed the long one.
    const int shortBlock = b[28] & 0x0F;
    const int longBlock = b[28] >> 4;
    if (shortBlock < 6 || longBlock > 13 || shortBlock > longBlock) {
        return "identification header: block sizes";
    }
    if ((b[29] & 1) == 0) {
        return "identification header: framing bit";
    }
    return "";
}

// Every length in the comment header must stay inside the packet: the decoder allocates what the
// lengths say before it finds out that the bytes are not there.
std::string checkComments(const std::string& p) {
    if (!isHeader(p, 3)) {
        return "comment header: missing";
    }
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p.data());
    size_t at = 7;
    auto length = [&](uint32_t& n) {
        if (p.size() - at < 4) {
            return false;
        }
        n = le32(b + at);
        at += 4;
        return n <= p.size() - at;
    };
    uint32_t n = 0;
    if (!length(n)) {
        return "comment header: vendor length";
    }
    at += n;
    uint32_t count = 0;
    if (!length(count) || count > (p.size() - at) / 4) {
        return "comment header: comment count";
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!length(n)) {
            return "comment header: comment length";
        }
        at += n;
    }
    if (at >= p.size() || (b[at] & 1) == 0) {
        return "comment header: framing bit";
    }
    return "";
}

// The page at data + at on its own: capture pattern, version, whole within the bytes, checksum.
// "" and its length, or the problem.
std::string checkPageFrame(const uint8_t* data, size_t size, size_t at, size_t page, size_t& length) {
    const std::string where = "page " + std::to_string(page) + ": ";
    const uint8_t* h = data + at;
    if (std::memcmp(h, "OggS", std::min<size_t>(4, size - at)) != 0) {
        return page == 1 ? "no Ogg page" : where + "no Ogg page at byte " + std::to_string(at);
    }
    if (size - at < PAGE_HEADER) {
        return where + "cut short";
    }
    if (h[4] != 0) {
        return where + "unsupported version";
    }
    const size_t segments = h[26];
    if (size - at - PAGE_HEADER < segments) {
        return where + "cut short";
    }
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) {
        body += h[PAGE_HEADER + i];
    }
    length = PAGE_HEADER + segments + body;
    if (size - at < length) {
        return where + "cut short";
    }
    uint32_t crc = crcUpdate(0, h, 22);
    static const uint8_t zeros[4] = {0, 0, 0, 0};
    crc = crcUpdate(crc, zeros, 4);
    crc = crcUpdate(crc, h + 26, length - 26);
    if (crc != le32(h + 22)) {
        return where + "bad checksum";
    }
    return "";
}

// The stream as its pages come, one after the other.
struct StreamCheck {
    std::string headers[3]; // identification, comment and setup packets as they are assembled
    int packet = 0;         // index of the packet being assembled
    bool packetOpen = false;
    uint32_t serial = 0;
    uint32_t sequence = 0;
    bool ended = false;
    uint64_t granule = 0; // of the latest page

    std::string page(const uint8_t* h, size_t page);
    std::string pagePlace(const uint8_t* h, size_t page);
    std::string headerPacket(size_t page, bool lastOfPage);
};

// One stream, its pages in order, flags that agree with where the page is and what it continues.
std::string StreamCheck::pagePlace(const uint8_t* h, size_t page) {
    const std::string where = "page " + std::to_string(page) + ": ";
    const uint8_t flags = h[5];
    if ((flags & ~(FLAG_CONTINUED | FLAG_BEGIN | FLAG_END)) != 0) {
        return where + "unknown flags";
    }
    if (ended) {
        // Concatenated files are legal Ogg, but the decoder plays only the first stream.
        return where + ((flags & FLAG_BEGIN) != 0 ? "a chained stream follows (only one is played)"
                                                  : "after the end of the stream");
    }
    if (((flags & FLAG_BEGIN) != 0) != (page == 1)) {
        return where + (page == 1 ? "no begin flag" : "second begin flag");
    }
    if (page == 1) {
        serial = le32(h + 14);
        sequence = le32(h + 18);
    } else if (le32(h + 14) != serial) {
        return where + "another stream";
    } else if (le32(h + 18) != ++sequence) {
        return where + "out of sequence";
    }
    if (((flags & FLAG_CONTINUED) != 0) != packetOpen) {
        return where + "continuation flag does not match";
    }
    ended = (flags & FLAG_END) != 0;
    granule = le64(h + 6);
    return "";
}

// The header packet that just ended, on the last segment of its page or not.
std::string StreamCheck::headerPacket(size_t page, bool lastOfPage) {
    if (packet == 0 && (page != 1 || !lastOfPage)) {
        return "identification header: not alone on the first page";
    }
    if (packet == 0) {
        return checkIdentification(headers[0]);
    }
    if (packet == 1) {
        return checkComments(headers[1]);
    }
    if (!isHeader(headers[2], 5)) {
        return "setup header: missing";
    }
    // Audio starts on a page of its own.
    return lastOfPage ? "" : "setup header: does not end its page";
}

// A whole page at h: its place in the stream, then its packets, the headers assembled and checked.
std::string StreamCheck::page(const uint8_t* h, size_t page) {
    std::string problem = pagePlace(h, page);
    if (!problem.empty()) {
        return problem;
    }
    const size_t segments = h[26];
    const uint8_t* bytes = h + PAGE_HEADER + segments;
    for (size_t i = 0; i < segments; ++i) {
        const uint8_t lace = h[PAGE_HEADER + i];
        if (packet < 3) {
            headers[packet].append(reinterpret_cast<const char*>(bytes), lace);
        }
        bytes += lace;
        packetOpen = lace == 255;
        if (packetOpen) {
            continue;
        }
        // A packet ends here.
        if (packet < 3) {
            problem = headerPacket(page, i + 1 == segments);
            if (!problem.empty()) {
                return problem;
            }
        }
        ++packet;
    }
    if (page == 1 && packet == 0) {
        return "identification header: not alone on the first page";
    }
    return "";
}

} // namespace

std::string checkOggVorbis(const uint8_t* data, size_t size, OggVorbisStream* stream) {
    if (size == 0) {
        return "empty";
    }
    StreamCheck check;
    for (size_t at = 0, page = 1; at < size; ++page) {
        size_t length = 0;
        std::string problem = checkPageFrame(data, size, at, page, length);
        if (problem.empty()) {
            problem = check.page(data + at, page);
        }
        if (!problem.empty()) {
            return problem;
        }
        at += length;
    }
    // No end flag on the last page is what a recording cut between two pages looks like: every page
    // there is whole and checked, and the last one still tells the length, so it plays.
    if (check.packetOpen) {
        return "last packet unfinished";
    }
    if (check.packet < 3) {
        return "headers incomplete";
    }
    // -1 means no packet ends on the page; the last page must end one, and its position is the
    // stream's length, which the decoder's buffer is sized by.
    if (check.granule == ~uint64_t{0}) {
        return "last page: no length (granule position -1)";
    }
    if (stream != nullptr) {
        const uint8_t* id = reinterpret_cast<const uint8_t*>(check.headers[0].data());
        stream->channels = id[11];
        stream->rate = le32(id + 12);
        stream->frames = check.granule;
    }
    return "";
}
