// Fuzz target: file naming of tracks. The bytes before the first NUL are a device's base name, the
// rest a track name. The encoding must use only safe characters, decode back to a prefix of the name,
// stop only where the next character or escape would pass 4095 characters, and the track path must
// be exactly the encoded base, "_", the encoded name and ".track", cut at 4095 characters.
#include "device.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t LIMIT = 4095;

bool isNameChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1; // lower case is not the encoding's
}

// Checks one encoding of name and returns it.
std::string checkedEncoding(const std::string& name) {
    const std::string encoded = path_encode(name.c_str());
    if (encoded.size() > LIMIT) {
        std::abort();
    }
    std::string decoded;
    for (size_t i = 0; i < encoded.size();) {
        const unsigned char c = static_cast<unsigned char>(encoded[i]);
        if (isNameChar(c)) {
            decoded += encoded[i++];
            continue;
        }
        if (c != '-' || i + 2 >= encoded.size() || hexDigit(encoded[i + 1]) < 0 || hexDigit(encoded[i + 2]) < 0) {
            std::abort();
        }
        const int byte = hexDigit(encoded[i + 1]) * 16 + hexDigit(encoded[i + 2]);
        if (isNameChar(static_cast<unsigned char>(byte))) {
            std::abort(); // a safe character is never escaped
        }
        decoded += static_cast<char>(byte);
        i += 3;
    }
    if (name.compare(0, decoded.size(), decoded) != 0) {
        std::abort();
    }
    if (decoded.size() < name.size()) {
        // Stopped: the next character or escape must not have fitted.
        const size_t need = isNameChar(static_cast<unsigned char>(name[decoded.size()])) ? 1 : 3;
        if (encoded.size() + need <= LIMIT) {
            std::abort();
        }
    }
    return encoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string base = input.substr(0, nul);
    // The name is a C string: it ends at the next NUL.
    const std::string name = nul == std::string::npos ? "" : std::string(input.c_str() + nul + 1);

    const std::string encodedBase = checkedEncoding(base);
    const std::string encodedName = checkedEncoding(name);
    const std::string expected = (encodedBase + "_" + encodedName + ".track").substr(0, LIMIT);
    // The base may come straight from path_encode's buffer, which encoding the name overwrites.
    if (sync_track_path(path_encode(base.c_str()), name.c_str()) != expected) {
        std::abort();
    }

    sync_device* device = sync_create_device(base.c_str());
    if (device == nullptr || device->base != encodedBase) {
        std::abort();
    }
    sync_destroy_device(device);
    return 0;
}
