// Result codes shared by the base library and everything built on it.
#pragma once

// 0 is success; everything else a failure, except ERR_ROW, which a database
// step gives when a row is ready.
enum EerrNo : int {
    ERR_OK = 0,
    ERR_FAIL = 1,
    ERR_NOT_FOUND = 2,
    ERR_NO_MEMORY = 3,
    ERR_INVALID = 4,
    ERR_TOO_LONG = 5,
    ERR_IO = 6,
    ERR_PREPARE = 11,
    ERR_ROW = 14,
};

// Callers compare with these exact values.
enum Ebool : int {
    ZUB_FALSE = 0,
    ZUB_TRUE = 1,
};

#if defined(__GNUC__) || defined(__clang__)
#define ZUB_PRINTF_FMT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define ZUB_PRINTF_FMT(fmt_index, first_arg)
#endif
