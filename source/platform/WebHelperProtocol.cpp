/*
 * Percent-escapes the helper protocol's fields and frames them into lines, and checks request
 * header lines. makeLine escapes each field and joins them with single blanks; parseLine splits at
 * every blank and unescapes each piece, refusing the whole line on any bad field. Header lines are
 * split at their first colon, trimmed, then validated.
 */
#include "platform/WebHelperProtocol.h"

#include <cstring>

namespace
{
bool needsEscape(unsigned char c)
{
    // One test serves both directions: escapeField encodes these bytes and unescapeField refuses
    // them raw, so an escaped field never holds a blank, newline or other control byte.
    return c == '%' || c == ' ' || c < 0x20 || c == 0x7f;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string trimmed(const std::string& text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    size_t start = 0, end = text.size();

    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;

    return text.substr(start, end - start);
}
} // namespace

namespace WebHelperProtocol
{
std::string escapeField(const std::string& field)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(field.size());

    for (const char c : field)
    {
        const auto byte = static_cast<unsigned char>(c);

        if (needsEscape(byte))
        {
            result += '%';
            // Two upper-case hex digits per byte: a newline (0x0A) becomes "%0A", a blank "%20".
            result += digits[byte >> 4];
            result += digits[byte & 15];
        }
        else
        {
            result += c;
        }
    }

    return result;
}

bool unescapeField(const std::string& field, std::string& result)
{
    result.clear();

    for (size_t i = 0; i < field.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(field[i]);

        if (byte != '%')
        {
            if (needsEscape(byte))
                return false;
            result += field[i];
            continue;
        }

        // A "%" needs two more characters: in "a%4", i is 1 and 1 + 2 >= 3, so the field is
        // refused.
        if (i + 2 >= field.size())
            return false;

        // Both cases are accepted, so "%0a" and "%0A" decode alike, though escapeField writes
        // upper case only.
        const int high = hexValue(field[i + 1]);
        const int low = hexValue(field[i + 2]);

        if (high < 0 || low < 0)
            return false;

        result += static_cast<char>(high * 16 + low);
        i += 2;
    }

    return true;
}

std::string makeLine(const std::vector<std::string>& fields)
{
    std::string line;

    for (size_t i = 0; i < fields.size(); ++i)
    {
        if (i > 0)
            line += ' ';
        line += escapeField(fields[i]);
    }

    return line + '\n';
}

bool parseLine(const std::string& line, std::vector<std::string>& fields)
{
    fields.clear();

    // Only an empty line is refused; a line of one blank gives two empty fields.
    if (line.empty())
        return false;

    size_t start = 0;

    for (;;)
    {
        // Each single blank ends a field, so two blanks in a row give an empty field between them,
        // which is kept.
        const auto end = line.find(' ', start);
        std::string field;

        if (!unescapeField(line.substr(start, end == std::string::npos ? std::string::npos : end - start),
                           field))
            return false;

        fields.push_back(field);

        if (end == std::string::npos)
            return true;

        start = end + 1;
    }
}

bool isValidHeaderName(const std::string& name)
{
    // An HTTP token: visible ASCII without separators.
    static const char* const separators = "()<>@,;:\\\"/[]?={} \t";

    if (name.empty())
        return false;

    for (const char c : name)
    {
        const auto byte = static_cast<unsigned char>(c);

        // Every byte up to 0x20 (controls and the blank) and from 0x7f on, so every non-ASCII
        // byte, is refused.
        if (byte <= 0x20 || byte >= 0x7f || std::strchr(separators, c) != nullptr)
            return false;
    }

    return true;
}

bool isValidHeaderValue(const std::string& value)
{
    // The length 3 keeps the NUL in the set; built from the literal alone, the string would end
    // before it.
    return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool splitHeaderLine(const std::string& line, std::string& name, std::string& value)
{
    // Split at the first colon, so a value may hold colons: "Host: a:80" gives "Host" and "a:80".
    const auto colon = line.find(':');

    if (colon == std::string::npos)
        return false;

    // trimmed drops only blanks and tabs, so a trailing CR stays in the value and fails the check
    // below.
    name = trimmed(line.substr(0, colon));
    value = trimmed(line.substr(colon + 1));

    return isValidHeaderName(name) && isValidHeaderValue(value);
}
} // namespace WebHelperProtocol
