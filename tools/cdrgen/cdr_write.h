// The two file forms of a generated record, and a checked buffered output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cdr_gen.h"

class Czub_tmp_str;

// Bytes of a binary record of this version: the version alone decides it.
size_t cdrBinRecordLength(uint32_t version);
constexpr size_t CDRGEN_BIN_MAX_RECORD = 439;

// Writes the binary form of rec (little-endian, fields back to back, only
// those of rec.version) to out, which holds CDRGEN_BIN_MAX_RECORD bytes;
// returns the record length. Text bytes after the terminating zero are zero,
// or with dirtyPadding a non-zero filler such as a server leaves behind.
size_t cdrEncodeBin(const Ccdr_gen_record &rec, bool dirtyPadding, unsigned char *out);

inline constexpr char CDRGEN_CSV_HEADER[] = "direction,caller_number,dialed_number,called_number,duration,fee,"
                                            "setup_time,alert_time,connect_time,release_time,external_line,"
                                            "service,address,FCI\r\n";
constexpr size_t CDRGEN_CSV_MAX_LINE = 1024;

// Writes the CSV line of rec, CR LF included, exactly as the viewer's Save
// as writes one: times through ZubGetDateTimeStr, which is why a scratch
// text is passed in (it is too big to make per call). Returns the length;
// 0 when the viewer would not write the record (both numbers blank), or
// when the line would not fit CDRGEN_CSV_MAX_LINE bytes (*tooLong set).
size_t cdrEncodeCsv(const Ccdr_gen_record &rec, Czub_tmp_str &timeText, char *out, bool *tooLong);

// A file (or standard output for "-") written through one large buffer.
// Every write, the flushes and the close are checked; the first failure is
// kept and reported by errorText().
class Ccdr_out_file {
public:
    Ccdr_out_file();
    ~Ccdr_out_file();
    Ccdr_out_file(const Ccdr_out_file &) = delete;
    Ccdr_out_file &operator=(const Ccdr_out_file &) = delete;

    bool open(const char *path);
    bool write(const void *data, size_t len);
    bool close();
    // Closes if needed and deletes a regular file left half written (never
    // standard output or a device).
    void discard();

    const std::string &errorText() const { return m_error; }
    uint64_t bytesWritten() const { return m_written; }

private:
    bool flush();
    bool fail(const char *what, int err);

    FILE *m_file;
    bool m_isStdout;
    std::string m_path;
    std::vector<char> m_buf;
    size_t m_used;
    uint64_t m_written;
    std::string m_error;
};
