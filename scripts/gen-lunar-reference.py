#!/usr/bin/python3
"""Writes the lunar month table from Debian's python3-lunardate.

usage: gen-lunar-reference.py reference   > tests/core/calendar/fixtures/lunar_months.txt
       gen-lunar-reference.py years       (the year rows of app/utils/chinese_lunar_calendar.cpp)

The reference lists every lunar month the library knows, one a line: the solar date of its first
day, the lunar year, the month and 1 for a leap month (else 0); the last line is the solar date
after the last month ends. The tests expand it to every day of the range.
"""
import datetime
import sys

import lunardate


def months():
    """(solar first day, lunar year, month, leap) of every month, then the end date."""
    day = datetime.date(1900, 1, 31)
    out = []
    previous = None
    while True:
        lunar = lunardate.LunarDate.fromSolarDate(day.year, day.month, day.day)
        # Past its last year the library starts over at the last year's first month.
        if previous and (lunar.year, lunar.month) < previous[:2] and not previous[2]:
            end = day
            break
        key = (lunar.year, lunar.month, lunar.isLeapMonth)
        if key != previous:
            out.append((day, lunar.year, lunar.month, int(lunar.isLeapMonth)))
            previous = key
        day += datetime.timedelta(days=1)
    return out, end


def reference():
    rows, end = months()
    for day, year, month, leap in rows:
        print(f"{day.isoformat()} {year} {month} {leap}")
    print(end.isoformat())


def years():
    rows, end = months()
    starts = [r[0] for r in rows] + [end]
    by_year = {}
    for i, (day, year, month, leap) in enumerate(rows):
        length = (starts[i + 1] - day).days
        by_year.setdefault(year, []).append((month, leap, length))
    for year in sorted(by_year):
        entries = by_year[year]
        leap_month = next((m for m, leap, _ in entries if leap), 0)
        mask = 0
        for index, (_, _, length) in enumerate(entries):
            assert length in (29, 30)
            if length == 30:
                mask |= 1 << index
        print(f"    {{0x{mask:04x}, {leap_month}}}, // {year}")


if __name__ == "__main__":
    {"reference": reference, "years": years}[sys.argv[1]]()
