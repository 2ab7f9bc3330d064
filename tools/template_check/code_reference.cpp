// SPDX-License-Identifier: MIT
#include "code_reference.hpp"

#include "strftime_codes.hpp"

namespace quillmark_tool {
namespace {

// Pairs template codes with English texts and looks up the text for one code. The rows sit in
// three constant tables: the codes of the template language, the strftime conversions spelled out
// one by one, and two withheld codes. Callers can list the first table whole through
// code_references(); the other two are reached through shows_of(). That lookup picks one of those
// two by the first character of the code, searches it and then the first table, and leaves a
// two-character "%" code found in neither to strftime_meaning(). The tables are constant, so calls
// need no order.
constexpr code_reference references[] = {
    {"%<c>", "any strftime(3) conversion of the capture time, such as %Y %m %d %H %M %S"},
    {"%f", "hundredths of a second of the capture time, two digits"},
    {"%%", "one %"},
    {"##", "one #"},
    {"#f", "the image file name given to quillmark()"},
    {"#e", "the event name"},
    {"#t", "the trigger"},
    {"#w", "the motion window name"},
    {"#u", "the user string"},
    {"#N", "the start timestamp of the action"},
    {"#s", "the sequence number, last five digits"},
    {"#S", "the sequence number, ten digits"},
    {"#v", "the video source, one digit (? from 10 on)"},
    {"#V", "the video source, two digits (?? from 100 on)"},
    {"#c", "the caller's value c, three characters"},
    {"#F", "the caller's value F in kibibytes, five characters"},
    {"#r", "the caller's rate r, five characters, two decimals"},
    {"#R", "the caller's rate r rounded to a whole number"},
    {"#b", "the caller's value b in kibibytes, six characters"},
    {"#B", "the caller's value b in mebibytes, five characters, two decimals"},
    {"#E", "the event description, composed from the trigger and the event description list"},
    {"#n", "the host name"},
    {"#i", "the IP address: IPv4 before IPv6, link-local only when nothing else, or unknown"},
    {"#M", "the MAC address of eth0, as 02:11:22:1A:2B:3C"},
    {"#m", "the last three bytes of the MAC address, as 1A:2B:3C"},
    // PTZ, temperature, fan and dynamic text (from the status cache)
    {"#x", "the PTZ pan angle in degrees, as +10.00"},
    {"#y", "the PTZ tilt angle in degrees, as -5.25"},
    {"#Z", "the PTZ zoom magnification, as 2.0"},
    {"#z", "the PTZ zoom position in NUBLO units, as 1500"},
    {"#p", "the number of the current PTZ preset (nothing when negative)"},
    {"#P", "the name of the current PTZ preset"},
    {"#L", "the zone name of the current PTZ location"},
    {"#TC", "temperature of sensor n (#TC1: the first) in degrees Celsius, as \"23.5 \""},
    {"#TF", "temperature of sensor n (#TF1: the first) in degrees Fahrenheit, as \"74.3 \""},
    {"#JC", "the image sensor temperature in degrees Celsius, as 31"},
    {"#JF", "the image sensor temperature in degrees Fahrenheit, as 88"},
    {"#U", "the status text of fan n (#U1: the first)"},
    {"#D", "the dynamic text of the video source, expanded as a template itself"},
    // sensor data and optics
    {"#av", "image sensor reading a (tenths) with one decimal, as 2.8"},
    {"#al", "lower limit of reading a, as #av"},
    {"#ah", "upper limit of reading a, as #av"},
    {"#gv", "image sensor reading g, a whole number"},
    {"#gl", "lower limit of reading g, as #gv"},
    {"#gh", "upper limit of reading g, as #gv"},
    {"#Gv", "image sensor reading G, a whole number"},
    {"#Gl", "lower limit of reading G, as #Gv"},
    {"#Gh", "upper limit of reading G, as #Gv"},
    {"#hv", "image sensor reading h (millionths) as a reciprocal, as 1/250.0"},
    {"#hl", "lower limit of reading h, as #hv"},
    {"#hh", "upper limit of reading h, as #hv"},
    {"#lv", "the optics value with one decimal"},
    {"#ln", "the name of the mounted lens"},
};

// The strftime conversions of the catalogue, each said so that a person
// choosing one sees what sets it apart from its neighbours (%H from %I and
// %k, %d from %e, %b from %h, %T from %X).
constexpr code_reference conversions[] = {
    {"%c", "date and time as the locale writes them (C locale: %a %b %e %H:%M:%S %Y)"},
    {"%D", "date as month/day/year of the century, %m/%d/%y"},
    {"%F", "date as year-month-day, %Y-%m-%d"},
    {"%X", "time as the locale writes it (C locale: %H:%M:%S)"},
    {"%p", "AM or PM, as the locale writes it"},
    {"%r", "time on the 12-hour clock with AM or PM, %I:%M:%S %p"},
    {"%R", "time on the 24-hour clock without seconds, %H:%M"},
    {"%T", "time on the 24-hour clock with seconds, %H:%M:%S, in every locale"},
    {"%z", "time zone as its offset from UTC, +hhmm"},
    {"%Z", "time zone name or abbreviation"},
    {"%C", "century: the year divided by 100, two digits"},
    {"%G", "year of the ISO 8601 week (%V), which can differ from %Y at New Year"},
    {"%g", "year of the ISO 8601 week without the century, 00 to 99"},
    {"%Y", "year with the century"},
    {"%y", "year without the century, 00 to 99"},
    {"%b", "month name, abbreviated"},
    {"%B", "month name in full"},
    {"%h", "month name, abbreviated: another spelling of %b"},
    {"%m", "month as a number, 01 to 12"},
    {"%U", "week of the year, weeks from Sunday, 00 to 53"},
    {"%V", "ISO 8601 week of the year, weeks from Monday, 01 to 53"},
    {"%W", "week of the year, weeks from Monday, 00 to 53"},
    {"%a", "weekday name, abbreviated"},
    {"%A", "weekday name in full"},
    {"%d", "day of the month, padded with a zero, 01 to 31"},
    {"%e", "day of the month, padded with a blank, \" 1\" to 31"},
    {"%j", "day of the year, 001 to 366"},
    {"%u", "day of the week as a number, Monday 1 to Sunday 7"},
    {"%w", "day of the week as a number, Sunday 0 to Saturday 6"},
    {"%H", "hour on the 24-hour clock, padded with a zero, 00 to 23"},
    {"%I", "hour on the 12-hour clock, padded with a zero, 01 to 12"},
    {"%k", "hour on the 24-hour clock, padded with a blank, \" 0\" to 23"},
    {"%l", "hour on the 12-hour clock, padded with a blank, \" 1\" to 12"},
    {"%M", "minute, 00 to 59"},
    {"%s", "seconds since 1970-01-01 00:00:00 UTC"},
    {"%S", "second, 00 to 60 (60: a leap second)"},
};

// Withheld catalogue rows that the expander does not serve at all.
constexpr code_reference unserved[] = {
    {"#op", "withheld, no such code: #op is copied as it stands"},
    {"#or", "withheld, no such code: #or is copied as it stands"},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run and lists the rows in the
// order they are written above. It carries one "%<c>" row in place of the single conversions, and
// leaves out the withheld codes.
std::span<const code_reference> code_references() { return references; }

// Matches the code by its whole spelling: "#TC" finds its row, but "#TC1" finds none, because the
// sensor number is not part of the key. An empty code is accepted: the length test comes before
// code[0] is read, no row has an empty code, and the result is empty.
std::string_view shows_of(std::string_view code) {
  // A "%" code is a conversion of the catalogue, or "%f" or "%%" of the
  // references; a "#" code one of the references or the withheld ones.
  const bool conversion = !code.empty() && code[0] == '%';
  // Both arms are spelled out as spans because the two arrays differ in length and so in type, and
  // the conditional operator needs one common type. Anything that does not start with "%" takes
  // the withheld table, even a code without "#", which then matches nothing.
  const std::span<const code_reference> first = conversion
                                                    ? std::span<const code_reference>(conversions)
                                                    : std::span<const code_reference>(unserved);
  // "%H" is found in the first table; "%f" and "%%" miss there and are found in the references, as
  // "#e" is after the withheld rows. No code stands in both tables of a pair, so the order decides
  // no result today; a code added to both would show its text from the first.
  for (const std::span<const code_reference> table :
       {first, std::span<const code_reference>(references)}) {
    for (const code_reference& ref : table) {
      // The text is a view of a string literal, so the caller may keep it without copying.
      if (ref.code == code) return ref.shows;
    }
  }
  // "%<c>" in the references stands for every other conversion.
  if (conversion && code.size() == 2) return strftime_meaning(code[1]);
  // Reached by "#" codes without a row, by a lone "%", and by longer spellings such as "%5d",
  // whose three characters keep them from the fallback above.
  return {};
}

}  // namespace quillmark_tool
