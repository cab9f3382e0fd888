#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

// printf into a string, for the program's own short texts (status lines,
// the line monitor's descriptions); a longer one is cut at 159 characters.
[[gnu::format(printf, 1, 2)]] inline std::string FormatText(const char* format, ...)
{
    char text[160];
    va_list values;
    va_start(values, format);
    std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    return text;
}
