# The release's dates, all made from ORVIK_RELEASE_DATE (YYYY-MM-DD), so that
# the date is written once: ORVIK_RELEASE_EPOCH, the instant every packaged
# file is stamped with (that day at 00:00 UTC); ORVIK_RELEASE_MONTH for the
# manual page ("December 2026"); ORVIK_RELEASE_RFC2822 for the Debian
# changelog ("Sun, 13 Dec 2026 00:00:00 +0000").

if(NOT ORVIK_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
  message(FATAL_ERROR "ORVIK_RELEASE_DATE is ${ORVIK_RELEASE_DATE}, not YYYY-MM-DD")
endif()
set(year ${CMAKE_MATCH_1})
set(month ${CMAKE_MATCH_2})
set(day ${CMAKE_MATCH_3})

# Days since 1970-01-01 in the proleptic Gregorian calendar, counted in eras
# of 400 years from a year that starts in March, so that February's length
# only matters at a year's end.
if(month LESS_EQUAL 2)
  math(EXPR year "${year} - 1")
  math(EXPR month "${month} + 9")
else()
  math(EXPR month "${month} - 3")
endif()
math(EXPR era "${year} / 400")
math(EXPR year_of_era "${year} - ${era} * 400")
math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
math(EXPR day_of_era
  "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
math(EXPR ORVIK_RELEASE_EPOCH "(${era} * 146097 + ${day_of_era} - 719468) * 86400")

# CMake's own clock reads SOURCE_DATE_EPOCH when it is set: it names the
# weekday and the month, and reading the date back checks the sum above.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${ORVIK_RELEASE_EPOCH})
string(TIMESTAMP check "%Y-%m-%d" UTC)
string(TIMESTAMP ORVIK_RELEASE_MONTH "%B %Y" UTC)
string(TIMESTAMP ORVIK_RELEASE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
if(NOT check STREQUAL ORVIK_RELEASE_DATE)
  message(FATAL_ERROR "The release date ${ORVIK_RELEASE_DATE} came back as ${check}")
endif()
