#pragma once
// The user's regional settings as the C library reports them after
// setlocale(LC_ALL, ""). Read on every call, so a test may switch locales.
#include <string>

namespace ldk {

// Decimal separator of LC_NUMERIC ("." or "," in practice).
std::string LocaleDecimalSeparator();

// Separator between hours and minutes in LC_TIME's time format (":" or ".").
std::string LocaleTimeSeparator();

// Applies the user's locale to the whole program (the entry calls this once).
void UseUserLocale();

} // namespace ldk
