// Binary CDR records built byte by byte, independently of the reader, in
// QByteArray for the window tests: cdr_bin_bytes.h's layout.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <string>

#include "cdr_bin_bytes.h"

inline int binLength(uint32_t version)
{
    return bin::length(version);
}

inline void putU32(QByteArray &b, int offset, uint32_t v)
{
    std::string bytes = b.toStdString();
    bin::putU32(bytes, offset, v);
    b = QByteArray::fromStdString(bytes);
}

inline void putText(QByteArray &b, int offset, int width, const QByteArray &text)
{
    std::string bytes = b.toStdString();
    bin::putText(bytes, offset, width, text.toStdString());
    b = QByteArray::fromStdString(bytes);
}

inline QByteArray binRecord(uint32_t version, uint32_t flags, const QByteArray &caller, const QByteArray &called)
{
    return QByteArray::fromStdString(bin::record(version, flags, caller.toStdString(), called.toStdString()));
}
