/*
 * Looks up errno texts in one lasting "C" locale, falling back to strerror.
 */
#include "Error.h"

#include <cstring>
#include <locale.h>

std::string errorText(int error) {
    static const locale_t english = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return english ? strerror_l(error, english) : std::strerror(error);
}
