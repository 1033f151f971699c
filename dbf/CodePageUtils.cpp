/*
 * Looks up rows of the fixed code page table either by name or by Windows code page number. Both
 * lookups are linear scans that return the first matching row, so where rows repeat, the earlier
 * one wins. Names are compared exactly, letter case included, and the three pseudo code page rows,
 * which have no name, are matched by their display name instead. Numbers are compared as decimal
 * text, so a number is first turned into UTF-16 digits. CodePageNameByNumber builds on
 * CodePageIndexByNumber, and what it returns is a view into the static table, valid for the whole
 * run.
 */
#include "dbf/CodePageUtils.h"

#include <string>

namespace zd {

// Rows 0 to 2 are the pseudo code pages (system ANSI, OEM, Macintosh); the rest follow the
// order of their display names. Rows 47 and 48 are the same, and rows 91 and 92 share a
// name: lookups take the first match, so row 48 is never found and row 92 only by number.
const std::array<TCodePageEntry, kCodePageTableSize> CodePageTable = {{
    {u"", u"ascii ANSI", u"0"},
    {u"", u"OEM", u"1"},
    {u"", u"MAC", u"2"},
    {u"ASMO-708", u"Arabic (ASMO 708)", u"708"},
    {u"DOS-720", u"Arabic (DOS)", u"720"},
    {u"iso-8859-6", u"Arabic (ISO)", u"28596"},
    {u"x-mac-arabic", u"Arabic (Mac)", u"10004"},
    {u"windows-1256", u"Arabic (Windows)", u"1256"},
    {u"ibm775", u"Baltic (DOS)", u"775"},
    {u"iso-8859-4", u"Baltic (ISO)", u"28594"},
    {u"windows-1257", u"Baltic (Windows)", u"1257"},
    {u"ibm852", u"Central European (DOS)", u"852"},
    {u"iso-8859-2", u"Central European (ISO)", u"28592"},
    {u"x-mac-ce", u"Central European (Mac)", u"10029"},
    {u"windows-1250", u"Central European (Windows)", u"1250"},
    {u"EUC-CN", u"Chinese Simplified (EUC)", u"51936"},
    {u"gb2312", u"Chinese Simplified (GB2312)", u"936"},
    {u"hz-gb-2312", u"Chinese Simplified (HZ)", u"52936"},
    {u"x-mac-chinesesimp", u"Chinese Simplified (Mac)", u"10008"},
    {u"big5", u"Chinese Traditional (Big5)", u"950"},
    {u"x-Chinese-CNS", u"Chinese Traditional (CNS)", u"20000"},
    {u"x-Chinese-Eten", u"Chinese Traditional (Eten)", u"20002"},
    {u"x-mac-chinesetrad", u"Chinese Traditional (Mac)", u"10002"},
    {u"cp866", u"Cyrillic (DOS)", u"866"},
    {u"iso-8859-5", u"Cyrillic (ISO)", u"28595"},
    {u"koi8-r", u"Cyrillic (KOI8-R)", u"20866"},
    {u"koi8-u", u"Cyrillic (KOI8-U)", u"21866"},
    {u"x-mac-cyrillic", u"Cyrillic (Mac)", u"10007"},
    {u"windows-1251", u"Cyrillic (Windows)", u"1251"},
    {u"x-Europa", u"Europa", u"29001"},
    {u"x-IA5-German", u"German (IA5)", u"20106"},
    {u"ibm737", u"Greek (DOS)", u"737"},
    {u"iso-8859-7", u"Greek (ISO)", u"28597"},
    {u"x-mac-greek", u"Greek (Mac)", u"10006"},
    {u"windows-1253", u"Greek (Windows)", u"1253"},
    {u"ibm869", u"Greek, Modern (DOS)", u"869"},
    {u"DOS-862", u"Hebrew (DOS)", u"862"},
    {u"iso-8859-8-i", u"Hebrew (ISO-Logical)", u"38598"},
    {u"iso-8859-8", u"Hebrew (ISO-Visual)", u"28598"},
    {u"x-mac-hebrew", u"Hebrew (Mac)", u"10005"},
    {u"windows-1255", u"Hebrew (Windows)", u"1255"},
    {u"x-EBCDIC-Arabic", u"IBM EBCDIC (Arabic)", u"20420"},
    {u"x-EBCDIC-CyrillicRussian", u"IBM EBCDIC (Cyrillic Russian)", u"20880"},
    {u"x-EBCDIC-CyrillicSerbianBulgarian", u"IBM EBCDIC (Cyrillic Serbian-Bulgarian)", u"21025"},
    {u"x-EBCDIC-DenmarkNorway", u"IBM EBCDIC (Denmark-Norway)", u"20277"},
    {u"x-ebcdic-denmarknorway-euro", u"IBM EBCDIC (Denmark-Norway-Euro)", u"1142"},
    {u"x-EBCDIC-FinlandSweden", u"IBM EBCDIC (Finland-Sweden)", u"20278"},
    {u"x-ebcdic-finlandsweden-euro", u"IBM EBCDIC (Finland-Sweden-Euro)", u"1143"},
    {u"x-ebcdic-finlandsweden-euro", u"IBM EBCDIC (Finland-Sweden-Euro)", u"1143"},
    {u"x-ebcdic-france-euro", u"IBM EBCDIC (France-Euro)", u"1147"},
    {u"x-EBCDIC-Germany", u"IBM EBCDIC (Germany)", u"20273"},
    {u"x-ebcdic-germany-euro", u"IBM EBCDIC (Germany-Euro)", u"1141"},
    {u"x-EBCDIC-GreekModern", u"IBM EBCDIC (Greek Modern)", u"875"},
    {u"x-EBCDIC-Greek", u"IBM EBCDIC (Greek)", u"20423"},
    {u"x-EBCDIC-Hebrew", u"IBM EBCDIC (Hebrew)", u"20424"},
    {u"x-EBCDIC-Icelandic", u"IBM EBCDIC (Icelandic)", u"20871"},
    {u"x-ebcdic-icelandic-euro", u"IBM EBCDIC (Icelandic-Euro)", u"1149"},
    {u"x-ebcdic-international-euro", u"IBM EBCDIC (International-Euro)", u"1148"},
    {u"x-EBCDIC-Italy", u"IBM EBCDIC (Italy)", u"20280"},
    {u"x-ebcdic-italy-euro", u"IBM EBCDIC (Italy-Euro)", u"1144"},
    {u"x-EBCDIC-JapaneseAndKana", u"IBM EBCDIC (Japanese and Japanese Katakana)", u"50930"},
    {u"x-EBCDIC-JapaneseAndJapaneseLatin", u"IBM EBCDIC (Japanese and Japanese-Latin)", u"50939"},
    {u"x-EBCDIC-JapaneseAndUSCanada", u"IBM EBCDIC (Japanese and US-Canada)", u"50931"},
    {u"x-EBCDIC-JapaneseKatakana", u"IBM EBCDIC (Japanese katakana)", u"20290"},
    {u"x-EBCDIC-KoreanAndKoreanExtended", u"IBM EBCDIC (Korean and Korean Extended)", u"50933"},
    {u"x-EBCDIC-KoreanExtended", u"IBM EBCDIC (Korean Extended)", u"20833"},
    {u"CP870", u"IBM EBCDIC (Multilingual Latin-2)", u"870"},
    {u"x-EBCDIC-SimplifiedChinese", u"IBM EBCDIC (Simplified Chinese)", u"50935"},
    {u"X-EBCDIC-Spain", u"IBM EBCDIC (Spain)", u"20284"},
    {u"x-ebcdic-spain-euro", u"IBM EBCDIC (Spain-Euro)", u"1145"},
    {u"x-EBCDIC-Thai", u"IBM EBCDIC (Thai)", u"20838"},
    {u"x-EBCDIC-TraditionalChinese", u"IBM EBCDIC (Traditional Chinese)", u"50937"},
    {u"CP1026", u"IBM EBCDIC (Turkish Latin-5)", u"1026"},
    {u"x-EBCDIC-Turkish", u"IBM EBCDIC (Turkish)", u"20905"},
    {u"x-EBCDIC-UK", u"IBM EBCDIC (UK)", u"20285"},
    {u"x-ebcdic-uk-euro", u"IBM EBCDIC (UK-Euro)", u"1146"},
    {u"ebcdic-cp-us", u"IBM EBCDIC (US-Canada)", u"37"},
    {u"x-ebcdic-cp-us-euro", u"IBM EBCDIC (US-Canada-Euro)", u"1140"},
    {u"ibm861", u"Icelandic (DOS)", u"861"},
    {u"x-mac-icelandic", u"Icelandic (Mac)", u"10079"},
    {u"x-iscii-as", u"ISCII Assamese", u"57006"},
    {u"x-iscii-be", u"ISCII Bengali", u"57003"},
    {u"x-iscii-de", u"ISCII Devanagari", u"57002"},
    {u"x-iscii-gu", u"ISCII Gujarathi", u"57010"},
    {u"x-iscii-ka", u"ISCII Kannada", u"57008"},
    {u"x-iscii-ma", u"ISCII Malayalam", u"57009"},
    {u"x-iscii-or", u"ISCII Oriya", u"57007"},
    {u"x-iscii-pa", u"ISCII Panjabi", u"57011"},
    {u"x-iscii-ta", u"ISCII Tamil", u"57004"},
    {u"x-iscii-te", u"ISCII Telugu", u"57005"},
    {u"euc-jp", u"Japanese (EUC)", u"51932"},
    {u"iso-2022-jp", u"Japanese (JIS)", u"50220"},
    {u"iso-2022-jp", u"Japanese (JIS-Allow 1 byte Kana - SO/SI)", u"50222"},
    {u"csISO2022JP", u"Japanese (JIS-Allow 1 byte Kana)", u"50221"},
    {u"x-mac-japanese", u"Japanese (Mac)", u"10001"},
    {u"shift_jis", u"Japanese (Shift-JIS)", u"932"},
    {u"ks_c_5601-1987", u"Korean", u"949"},
    {u"euc-kr", u"Korean (EUC)", u"51949"},
    {u"iso-2022-kr", u"Korean (ISO)", u"50225"},
    {u"Johab", u"Korean (Johab)", u"1361"},
    {u"x-mac-korean", u"Korean (Mac)", u"10003"},
    {u"iso-8859-3", u"Latin 3 (ISO)", u"28593"},
    {u"iso-8859-15", u"Latin 9 (ISO)", u"28605"},
    {u"x-IA5-Norwegian", u"Norwegian (IA5)", u"20108"},
    {u"IBM437", u"OEM United States", u"437"},
    {u"x-IA5-Swedish", u"Swedish (IA5)", u"20107"},
    {u"windows-874", u"Thai (Windows)", u"874"},
    {u"ibm857", u"Turkish (DOS)", u"857"},
    {u"iso-8859-9", u"Turkish (ISO)", u"28599"},
    {u"x-mac-turkish", u"Turkish (Mac)", u"10081"},
    {u"windows-1254", u"Turkish (Windows)", u"1254"},
    {u"unicode", u"Unicode", u"1200"},
    {u"unicodeFFFE", u"Unicode (Big-Endian)", u"1201"},
    {u"utf-7", u"Unicode (UTF-7)", u"65000"},
    {u"utf-8", u"Unicode (UTF-8)", u"65001"},
    {u"us-ascii", u"US-ASCII", u"20127"},
    {u"windows-1258", u"Vietnamese (Windows)", u"1258"},
    {u"ibm850", u"Western European (DOS)", u"850"},
    {u"x-IA5", u"Western European (IA5)", u"20105"},
    {u"iso-8859-1", u"Western European (ISO)", u"28591"},
    {u"macintosh", u"Western European (Mac)", u"10000"},
    {u"Windows-1252", u"Western European (Windows)", u"1252"},
}};

// Scans the 122 rows from row 0 upward and stops at the first match, so one call costs at most 122
// comparisons of short strings.
int CodePageIndexByName(std::u16string_view name) {
  for (int row = 0; row < kCodePageTableSize; ++row) {
    const TCodePageEntry& e = CodePageTable[row];
    // A row whose name is empty also matches its display name, so "OEM" finds row 1 and "MAC" row
    // 2. An empty `name` matches row 0 straight away, because that row's name is empty as well.
    // The display names of rows that do have a name are never matched, so "Unicode (UTF-8)" finds
    // nothing.
    if (e.name == name || (e.name.empty() && e.displayName == name)) return row;
  }
  // -1 is returned for every name not spelt exactly as in the table, including names that differ
  // only in letter case: "UTF-8" gives -1 while "utf-8" finds its row.
  return -1;
}

// Finds the first row whose number text equals the decimal form of `number`; the numbers 0, 1 and
// 2 find the pseudo code page rows.
int CodePageIndexByNumber(std::uint16_t number) {
  // std::to_string of an unsigned value gives plain digits with no sign and no leading zeros, the
  // same form the number column keeps, so 1250 becomes "1250" and compares equal to that row's
  // text.
  const std::string digits = std::to_string(number);
  // The digits are ASCII, so widening each char to one char16_t gives the same text in UTF-16 that
  // the table's literals hold.
  const std::u16string text(digits.begin(), digits.end());
  for (int row = 0; row < kCodePageTableSize; ++row) {
    // The comparison is of whole strings, so 125 does not match "1250". Any number that no row
    // holds, such as 65535, runs through all rows and ends in -1.
    if (CodePageTable[row].number == text) return row;
  }
  return -1;
}

// Turns a code page number into the text that names its character set: the row's name, or for rows
// 0 to 2, which have no name, their display name.
std::u16string_view CodePageNameByNumber(std::uint16_t number) {
  const int row = CodePageIndexByNumber(number);
  // An unknown number gives an empty view rather than an error, so callers tell "not found" from a
  // real name by testing for empty.
  if (row < 0) return {};
  const TCodePageEntry& e = CodePageTable[row];
  // For example, 1250 gives "windows-1250" and 1 gives "OEM". The view points at a string literal
  // in the static table, so it stays valid after the call for as long as the program runs.
  return e.name.empty() ? e.displayName : e.name;
}

}  // namespace zd
