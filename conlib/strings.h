// String operations on length-prefixed strings: upper-casing by code page,
// ranges, forward and backward search, replace-all, words. Inputs are
// string views (a PString converts); only their first 255 bytes count.
#pragma once

#include <cstdint>
#include <string_view>

#include "pstring.h"

// 0 = Latin letters only; 1 = also code page 866 Cyrillic (initial);
// any other value = also the layout with lower case at D0h-EFh.
extern std::uint8_t CodePageMode;
// Characters that separate words; initially a single blank.
extern const PString* WordDelimiters;

void UpperStr(PString& s);
// Upper-cases one character by the current CodePageMode.
unsigned char UpperChar(unsigned char c);
PString RepeatChar(char ch, std::uint8_t count);
// Characters From..To of Src (To cut to the length), at most MaxLen of them.
PString& CopyRange(std::string_view src, unsigned from, unsigned to, PString& dest,
                   unsigned maxLen);
PString& InsertAt(std::string_view src, unsigned pos, PString& dest, unsigned maxLen);
PString& DeleteRange(PString& s, unsigned from, unsigned to);
// Smallest position >= start where pattern stands in s; 0 when none.
unsigned PosFrom(std::string_view pattern, std::string_view s, unsigned start);
// Largest position <= start where an occurrence of pattern ends; 0 when none.
unsigned PosBack(std::string_view pattern, std::string_view s, unsigned start);
PString& ReplaceAll(std::string_view oldText, std::string_view newText, PString& s);
// The bytes before the first zero (at most 255) as a length-prefixed string.
PString AsciizToStr(const char* buf);
std::uint8_t IsDelimiter(char ch);
void WordBounds(std::string_view s, unsigned n, unsigned& start, unsigned& len);
PString GetWord(std::string_view s, unsigned n);
