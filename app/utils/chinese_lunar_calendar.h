#pragma once

#include <QDate>

#include <optional>

namespace vexo {

struct ChineseLunarDate
{
    int year = 0;  // the Gregorian year in which the lunar year begins
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 30
    bool leapMonth = false;

    friend bool operator==(const ChineseLunarDate &, const ChineseLunarDate &) = default;
};

// The official month table, from 1900-01-31 (the first day of lunar 1900) up to 2100-02-08 (the
// last day of lunar 2099); none outside it.
[[nodiscard]] std::optional<ChineseLunarDate> chineseLunarDateFromTable(const QDate &date);
[[nodiscard]] QDate chineseLunarTableFirstDay();
[[nodiscard]] QDate chineseLunarTableLastDay();

// The table where it reaches, else ICU's astronomical Chinese calendar.
[[nodiscard]] ChineseLunarDate chineseLunarDate(const QDate &date);

} // namespace vexo
