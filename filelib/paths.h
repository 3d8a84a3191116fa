// Path names and wildcard masks: splitting a name into drive, directory,
// name and extension, the DOS device names, completing a name into a full
// upper-case path, and shaping a target name from a mask.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "conlib/pstring.h"
#include "platform/runtime/dos_devices.h"

// Part selectors; any bit within a digit selects that part.
constexpr std::uint16_t PartDrive = 0x1000;  // up to and including the first ':'
constexpr std::uint16_t PartDir = 0x0100;    // after the ':' up to the last separator
constexpr std::uint16_t PartName = 0x0010;   // after the last separator up to the last '.'
constexpr std::uint16_t PartExt = 0x0001;    // the last '.' (after the last separator) onwards

// The DOS device names, in DOS's order.
inline constexpr const auto& DeviceNames = platform::kDosDeviceNames;

// True when upperName is one of DeviceNames.
bool IsDeviceName(std::string_view upperName);

// The selected parts of s, in the order drive, directory, name, extension,
// with every space removed. '/' separates like '\'; only a '.' after the last
// separator starts an extension.
PString PathPart(std::string_view s, std::uint16_t parts);

// The full upper-case path of name: missing parts come from def, then from
// the current drive and directory. A device name is returned bare. Sets
// IoError only when it asks for the current directory (the DOS error, or 0).
// A result longer than 255 characters sets IoError to 3 and returns empty.
PString FullPathName(std::string_view name, std::string_view def);

// The drive and directory of mask followed by the name and extension of name,
// each reshaped by the matching part of mask ('?' one character, '*' the rest).
// Leaves IoError alone, except that a result longer than 255 characters sets
// it to 3 and returns empty.
PString ApplyMask(std::string_view mask, std::string_view name);

// True when s holds a wildcard ('*' or '?'): a mask, not a name.
bool HasWildcards(std::string_view s);

// True when a name to be made holds a byte no file system should get in a
// name: a control character (newline, tab, ESC...) or DEL.
bool HoldsControlCharacter(std::string_view name);

// The host form of a target name: longName (a host name of any length, blanks
// kept) reshaped by maskLeaf as ApplyMask reshapes a DOS name, its name and
// its extension (after the last '.') each by the mask's part, with no 8.3
// limit and the mask's own characters as they were typed (no upper-casing).
std::string ApplyMaskToLongName(std::string_view maskLeaf, std::string_view longName);
