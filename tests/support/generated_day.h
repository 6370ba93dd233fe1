// A generated day of calls written as a file, with the records it holds,
// for the tests that ship files and read them back.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "cdr_gen.h"
#include "cdr_write.h"
#include "zub3/zub_str.h"

constexpr uint32_t k0329 = 1774738800; // 2026-03-29 00:00:00 in Europe/Berlin, the tests' zone

// A generated day: the file's bytes and, in file order, the records that
// give rows.
struct Cday {
    std::string path;
    std::string bytes;
    std::vector<Ccdr_gen_record> records;
};

// The file's bytes of the generated records, binary or as the CSV the
// viewer saves; each record that gives a row to onRow, in file order.
template <typename OnRow>
std::string generatedBytes(const Ccdr_gen_options &options, bool csv, OnRow onRow)
{
    std::string bytes = csv ? CDRGEN_CSV_HEADER : "";
    Czub_tmp_str timeText;
    for (uint32_t i = 0; i < options.count; ++i) {
        Ccdr_gen_record rec;
        cdrGenRecord(options, i, rec);
        if (csv) {
            char line[CDRGEN_CSV_MAX_LINE];
            bool tooLong = false;
            bytes.append(line, cdrEncodeCsv(rec, timeText, line, &tooLong));
        } else {
            unsigned char bin[CDRGEN_BIN_MAX_RECORD];
            bytes.append(reinterpret_cast<const char *>(bin), cdrEncodeBin(rec, false, bin));
        }
        if (!cdrGenIsBlankIndex(options, i))
            onRow(rec);
    }
    return bytes;
}

inline Cday generateDay(const std::string &path, uint32_t count, uint64_t seed, uint32_t days, bool csv,
                        Ecdr_gen_profile profile = CDRGEN_PROFILE_FLAT)
{
    Ccdr_gen_options options;
    options.profile = profile;
    options.seed = seed;
    options.count = count;
    options.versions = {1, 3, 5};
    options.start = k0329 + days * 86400;
    options.blankEvery = 89; // records without numbers give no row, and take no place
    Cday day;
    day.path = path;
    day.bytes = generatedBytes(options, csv, [&day](const Ccdr_gen_record &rec) { day.records.push_back(rec); });
    std::ofstream(path, std::ios::binary) << day.bytes;
    return day;
}
