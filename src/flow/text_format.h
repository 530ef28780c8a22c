#pragma once

// The texts the flow builds from numbers: sizes, durations and the filling of the texts with
// placeholders of flow/flow_texts.h.

#include <cstdint>
#include <initializer_list>
#include <string>

// The format with each "%s" or "%d" replaced by the next value, in order, and "%%" by "%". Values
// are inserted as they are (a "%s" inside a value stays); a placeholder without a value left
// becomes empty text, and other "%" sequences stay unchanged.
std::wstring FillPlaceholders(const std::wstring& format, std::initializer_list<std::wstring> values);

// Bytes as the speed line and the disk-space shortfall show them: below 1 KiB "1 KB"; below
// 1 MiB the whole kibibytes plus one with "KB" (1024 gives 2KB); below 1 GiB two decimals with
// "MB"; otherwise two decimals with "G".
std::wstring FormatSize(uint64_t bytes);
// The same for the downloaded and total sizes; every negative count reads "1 KB".
std::wstring FormatSizeSigned(int64_t bytes);
// Seconds: below a minute "59秒", below an hour "59分59秒", otherwise hours with two decimals
// ("1.50小时"); negative counts read as seconds.
std::wstring FormatDuration(int32_t seconds);
