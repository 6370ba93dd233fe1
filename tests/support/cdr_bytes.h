// Binary CDR records built byte by byte, independently of the reader.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstring>

struct BinField {
    enum : int {
        Version = 0, Flags = 4, Reserved1 = 8, Direction = 16, Setup = 17, Alert = 21, Connect = 25,
        Release = 29, Duration = 33, Caller = 37, Called = 70, AddressA = 103, AddressB = 168, Reserved2 = 233,
        Fee = 237, ExternalLine = 241, Service = 274, Dialed = 278, Fci = 311,
    };
};

inline int binLength(uint32_t version)
{
    const int lengths[] = {237, 241, 274, 278, 311};
    return version < 5 ? lengths[version] : 439;
}

inline void putU32(QByteArray &b, int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Writes text into a field of the given width; without room for its zero
// the field is filled edge to edge.
inline void putText(QByteArray &b, int offset, int width, const QByteArray &text)
{
    for (int i = 0; i < width; ++i)
        b[offset + i] = i < text.size() ? text[i] : '\0';
}

inline QByteArray binRecord(uint32_t version, uint32_t flags, const QByteArray &caller, const QByteArray &called)
{
    QByteArray b(binLength(version), '\0');
    putU32(b, BinField::Version, version);
    putU32(b, BinField::Flags, flags);
    putText(b, BinField::Caller, 33, caller);
    putText(b, BinField::Called, 33, called);
    return b;
}
