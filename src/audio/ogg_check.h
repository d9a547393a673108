// A validation pass over an Ogg Vorbis file's bytes, made before the decoder sees them: the file
// must be one whole, undamaged logical stream of Ogg pages whose Vorbis headers are sane, because
// the decoder trusts what it reads. It does not decode audio, so a check that passes does not
// promise a clean decode. A pure function: no state, no output, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "" when the bytes pass; otherwise a short reason ("page 3: bad checksum", "no Ogg page").
// What passes: pages one after the other from the first byte to the last (capture pattern,
// version 0, correct CRC32); a single stream (one serial number, page numbers counting up by one,
// begin flag on the first page only, end flag on the last only or on none (a stream cut between
// two pages), continuation flags matching the packets); an identification header alone on the
// first page with 1 to 8 channels, a rate from 8000 to 192000 Hz and block sizes of 64 to 8192
// samples (the short one not longer); a comment header whose lengths stay inside it; a setup
// header that ends its page; and a last page that tells the stream's length (a granule position
// other than -1).
// When the bytes pass and `stream` is given, it gets the stream's channels, rate and length.
struct OggVorbisStream {
    int channels = 0;
    uint32_t rate = 0;
    uint64_t frames = 0; // the last page's granule position: the stream's length in sample frames
};
std::string checkOggVorbis(const uint8_t* data, size_t size, OggVorbisStream* stream = nullptr);
