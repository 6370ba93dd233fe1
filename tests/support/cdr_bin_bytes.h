// Binary CDR records built byte by byte, independently of the reader, in
// plain strings (cdr_bytes.h has them in QByteArray for the window tests).
#pragma once

#include <cstdint>
#include <string>

struct BinField {
    enum : int {
        Version = 0, Flags = 4, Reserved1 = 8, Direction = 16, Setup = 17, Alert = 21, Connect = 25,
        Release = 29, Duration = 33, Caller = 37, Called = 70, AddressA = 103, AddressB = 168, Reserved2 = 233,
        Fee = 237, ExternalLine = 241, Service = 274, Dialed = 278, Fci = 311,
    };
};

namespace bin {

inline int length(uint32_t version)
{
    const int lengths[] = {237, 241, 274, 278, 311};
    return version < 5 ? lengths[version] : 439;
}

inline void putU32(std::string &b, int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[static_cast<size_t>(offset + i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Writes text into a field of the given width; without room for its zero
// the field is filled edge to edge.
inline void putText(std::string &b, int offset, int width, const std::string &text)
{
    for (int i = 0; i < width; ++i)
        b[static_cast<size_t>(offset + i)] = static_cast<size_t>(i) < text.size() ? text[static_cast<size_t>(i)] : '\0';
}

inline std::string record(uint32_t version, uint32_t flags, const std::string &caller, const std::string &called)
{
    std::string b(static_cast<size_t>(length(version)), '\0');
    putU32(b, BinField::Version, version);
    putU32(b, BinField::Flags, flags);
    putText(b, BinField::Caller, 33, caller);
    putText(b, BinField::Called, 33, called);
    return b;
}

} // namespace bin
