/*
 * Holds a fixed table that pairs template codes with a short text on what they show, and hands it
 * out as a read-only span. The help of quillmark expand prints the rows in the order they stand
 * here.
 */
#include "code_reference.hpp"

namespace quillmark_tool {
namespace {

constexpr code_reference references[] = {
    {"%X", "any strftime(3) conversion of the capture time, such as %Y %m %d %H %M %S"},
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
};

}  // namespace

// The array is static and its views refer to string literals, so the span stays valid for the
// whole process and the caller frees nothing.
std::span<const code_reference> code_references() { return references; }

}  // namespace quillmark_tool
