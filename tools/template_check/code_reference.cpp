// SPDX-License-Identifier: MIT
#include "code_reference.hpp"

#include "strftime_codes.hpp"

namespace quillmark_tool {
namespace {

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

// Withheld catalogue rows that the expander does not serve at all.
constexpr code_reference unserved[] = {
    {"#op", "no such code: copied as it stands"},
    {"#or", "no such code: copied as it stands"},
};

}  // namespace

std::span<const code_reference> code_references() { return references; }

std::string_view shows_of(std::string_view code) {
  // "%<c>" in the references stands for every conversion: describe each
  // on its own.
  if (code.size() == 2 && code[0] == '%') {
    if (const std::string_view shows = strftime_meaning(code[1]); !shows.empty()) return shows;
  }
  for (const auto& table :
       {std::span<const code_reference>(references), std::span<const code_reference>(unserved)}) {
    for (const code_reference& ref : table) {
      if (ref.code == code) return ref.shows;
    }
  }
  return {};
}

}  // namespace quillmark_tool
