/*
 * Adds up a text's UTF-16 code units into one figure.
 */
#include "settings/EditLimit.h"

#include "platform/foundation/Utf16.h"

long EditLimit::utf16Sum(const std::string& utf8) {
    long sum = 0;
    for (char16_t unit : platform::utf16Units(utf8)) sum += static_cast<long>(unit);
    return sum;
}
