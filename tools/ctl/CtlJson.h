/*
 * Builds a JSON text in a string through chained calls. Separate runs before each key, value and
 * opening bracket and decides on the comma from two flags: whether the next item is the first in
 * its container, and whether a key was just written. The caller keeps the nesting right, as
 * brackets are not matched and keys are not checked.
 */
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Writes one JSON document: values appended in order, commas where due.
class CJsonWriter {
public:
    CJsonWriter& BeginObject() { return Open('{'); }
    CJsonWriter& EndObject() { return Close('}'); }
    CJsonWriter& BeginArray() { return Open('['); }
    CJsonWriter& EndArray() { return Close(']'); }
    CJsonWriter& Key(std::string_view key)
    {
        Separate();
        Quote(key);
        text_ += ':';
        afterKey_ = true;
        return *this;
    }
    CJsonWriter& String(std::string_view value)
    {
        Separate();
        Quote(value);
        return *this;
    }
    CJsonWriter& Number(double value)
    {
        Separate();
        char buffer[32];
        // %g drops trailing zeros, so an ID passed as an int prints as 3.
        std::snprintf(buffer, sizeof buffer, "%.10g", value);
        text_ += buffer;
        return *this;
    }
    CJsonWriter& Bool(bool value)
    {
        Separate();
        text_ += value ? "true" : "false";
        return *this;
    }
    CJsonWriter& Null()
    {
        Separate();
        text_ += "null";
        return *this;
    }
    const std::string& Text() const { return text_; }

private:
    CJsonWriter& Open(char c)
    {
        Separate();
        text_ += c;
        first_ = true;
        return *this;
    }
    CJsonWriter& Close(char c)
    {
        text_ += c;
        // The closed container was itself an item, so whatever follows it at the outer level needs
        // a comma.
        first_ = false;
        return *this;
    }
    // A value after its key takes no comma. For {"a":1,"b":2} the first key finds first_ set, 1
    // finds afterKey_ set, and "b" finds neither and gets the comma.
    void Separate()
    {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!first_ && !text_.empty())
            text_ += ',';
        first_ = false;
    }
    void Quote(std::string_view s)
    {
        text_ += '"';
        for (const char c : s) {
            // Where char is signed, bytes from 0x80 up would be negative and pass for control
            // characters.
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                text_ += '\\';
                text_ += c;
            } else if (u < 0x20 || u == 0x7F) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
                text_ += buffer;
            } else if (u >= 0x80) {
                // Names on the line are 7-bit; anything else is shown, not passed on.
                text_ += "\\ufffd";
            } else {
                text_ += c;
            }
        }
        text_ += '"';
    }

    std::string text_;
    bool first_ = true;
    bool afterKey_ = false;
};
