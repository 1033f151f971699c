#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/settings.h"

namespace zd::platform {
namespace {

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// Every number the program can meet: the language drivers of DBF tables, the code page
// names of text files and the system defaults. Single-byte code pages must give back
// every byte they decode, so a converted table loses nothing.
TEST(CodePageTest, SingleByteCodePagesRoundTripEveryByte) {
  const CodePage singleByte[] = {
      437,   620,   720,   737,   775,   850,   852,   855,   857,   858,   860,   861,   862,
      863,   864,   865,   866,   867,   869,   870,   874,   875,   895,   1026,  1047,  1140,
      1141,  1142,  1143,  1144,  1145,  1146,  1147,  1148,  1149,  1250,  1251,  1252,  1253,
      1254,  1255,  1256,  1257,  1258,  10000, 10006, 10007, 10029, 10081, 20273, 20277, 20278,
      20280, 20284, 20285, 20290, 20297, 20420, 20424, 20838, 20866, 20871, 21025, 21866, 28591,
      28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605, 38598, 20127};
  const std::string all = AllBytes();
  for (CodePage cp : singleByte) {
    SCOPED_TRACE(cp);
    ASSERT_TRUE(CanConvert(cp));
    const auto text = Decode(cp, all);
    ASSERT_TRUE(text.has_value());
    ASSERT_EQ(text->size(), all.size());
    const auto back = Encode(cp, *text);
    ASSERT_TRUE(back.has_value());
    for (int b = 0; b < 256; ++b) {
      // A byte the code page leaves undefined, or one of two bytes for the same character
      // (the EBCDIC Thai table has a few), cannot come back as itself.
      if ((*text)[b] == u'\uFFFD' || text->find((*text)[b]) != static_cast<std::size_t>(b) ||
          text->rfind((*text)[b]) != static_cast<std::size_t>(b)) {
        continue;
      }
      EXPECT_EQ(static_cast<unsigned char>((*back)[b]), b) << "byte " << b;
    }
  }
}

TEST(CodePageTest, KnownCharactersOfEachCodePage) {
  struct Case {
    CodePage cp;
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {437, Bytes({0x81, 0x9B, 0xE6, 0x1A, 0x1C, 0x7F}), u"ü¢µ\x1A\x1C\x7F"},
      {720, Bytes({0xA0, 0xE0, 0x81}), u"\u0628\u0636\u0081"},
      {737, Bytes({0x80}), u"Α"},
      {775, Bytes({0xD0}), u"ą"},
      {850, Bytes({0x8F, 0xD5}), u"Åı"},
      {852, Bytes({0xFD, 0xE7, 0xA7, 0x9F, 0xD8, 0x85, 0xA0}), u"řšžčěůá"},
      {857, Bytes({0x8D}), u"ı"},
      {860, Bytes({0x84}), u"ã"},
      {861, Bytes({0x8B}), u"Ð"},
      {862, Bytes({0x80}), u"א"},
      {863, Bytes({0x84}), u"Â"},
      {865, Bytes({0x9B}), u"ø"},
      {866, Bytes({0x80, 0xAF}), u"Ап"},
      {869, Bytes({0xA4}), u"Α"},
      {874, Bytes({0xA1}), u"ก"},
      {932, Bytes({0x93, 0xFA, 0x96, 0x7B}), u"日本"},
      {936, Bytes({0xD6, 0xD0}), u"中"},
      {949, Bytes({0xC7, 0xD1}), u"한"},
      {950, Bytes({0xA4, 0xA4}), u"中"},
      {1200, Bytes({0x41, 0x00, 0x59, 0x01}), u"Ař"},
      {1201, Bytes({0x00, 0x41, 0x01, 0x59}), u"Ař"},
      {1250, Bytes({0xF8, 0x9A, 0x9E, 0xE8, 0xEC, 0xF9, 0x80}), u"řšžčěů€"},
      {1251, Bytes({0xC0, 0xFF}), u"Ая"},
      {1252, Bytes({0x80, 0xE9, 0x9F}), u"€éŸ"},
      {1253, Bytes({0xC1}), u"Α"},
      {1254, Bytes({0xFD}), u"ı"},
      {1255, Bytes({0xE0}), u"א"},
      {1256, Bytes({0xC7}), u"ا"},
      {1257, Bytes({0xE0}), u"ą"},
      {1258, Bytes({0xC3}), u"Ă"},
      {10000, Bytes({0x8A}), u"ä"},
      {10007, Bytes({0x80}), u"А"},
      {10029, Bytes({0x89, 0x8B}), u"Čč"},
      {20127, Bytes({0x41}), u"A"},
      {20866, Bytes({0xC1}), u"а"},
      {21866, Bytes({0xA4}), u"є"},
      {28591, Bytes({0xE9}), u"é"},
      {28592, Bytes({0xB9}), u"š"},
      {28605, Bytes({0xA4}), u"€"},
      {65001, Bytes({0xC5, 0x99}), u"ř"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp);
    EXPECT_EQ(DecodeStrict(c.cp, c.bytes), c.text);
    EXPECT_EQ(Decode(c.cp, c.bytes), c.text);
    EXPECT_EQ(Encode(c.cp, c.text), c.bytes);
  }
}

TEST(CodePageTest, NumbersWithoutConverterFail) {
  for (CodePage cp : {868, 708, 1361, 3, 99, 12345, 65535}) {
    SCOPED_TRACE(cp);
    EXPECT_FALSE(CanConvert(cp));
    EXPECT_FALSE(Decode(cp, "abc").has_value());
    EXPECT_FALSE(DecodeStrict(cp, "abc").has_value());
    EXPECT_FALSE(Encode(cp, u"abc").has_value());
  }
}

TEST(CodePageTest, PseudoNumbersResolveThroughTheSettings) {
  const ScopedSettings czech("cs_CZ.UTF-8");
  EXPECT_EQ(Decode(kCpAnsi, Bytes({0xF8})), u"ř");
  EXPECT_EQ(Decode(kCpOem, Bytes({0xFD})), u"ř");
  EXPECT_EQ(Decode(kCpMac, Bytes({0x8B})), u"č");
  EXPECT_EQ(MacCodePage(), 10029);
  const ScopedSettings english("en_US.UTF-8");
  EXPECT_EQ(Decode(kCpAnsi, Bytes({0xF8})), u"ø");
  EXPECT_EQ(Decode(kCpOem, Bytes({0x9B})), u"¢");
  EXPECT_EQ(MacCodePage(), 10000);
}

// Bytes that 1250 leaves undefined decode to the C1 control of the same value and come
// back unchanged, so a file that holds them survives being opened and saved.
TEST(CodePageTest, UndefinedBytesOf1250SurviveARoundTrip) {
  const std::string bytes = Bytes({0x81, 0x83, 0x88, 0x90, 0x98, 0x41});
  const auto text = DecodeStrict(1250, bytes);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, u"\u0081\u0083\u0088\u0090\u0098A");
  EXPECT_EQ(Encode(1250, *text), bytes);
}

TEST(CodePageTest, LenientDecodingMarksBytesAVariantLeavesUndefined) {
  // 1253 has no character at 0xD2 and 0xFF.
  EXPECT_EQ(Decode(1253, Bytes({0xC1, 0xD2, 0xFF, 0x41})), u"Α\uFFFD\uFFFDA");
  EXPECT_FALSE(DecodeStrict(1253, Bytes({0xC1, 0xD2})).has_value());
}

TEST(CodePageTest, EncodingSubstitutesWithQuestionMarkOrACloseCharacter) {
  const struct {
    CodePage cp;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {1250, u"Αλφα", "????"},            // Greek is not in 1250
      {1252, u"a\uFF21b", "aAb"},         // fullwidth A: ICU's best fit
      {1252, u"Příliš", "Pr\xEDli\x9A"},  // ř without its mark, as Windows does
      {1252, u"łódź",
       "?\xF3"
       "dz"},  // ł has no decomposition
      {437, u"€", "?"},
      {852, u"\U0001F600x", "?x"},  // one character beyond the BMP, one "?"
      {1250, u"\xD800x", "?x"},     // a lone surrogate
      {932, u"Αλ\u0E01", "\x83\x9F\x83\xC9?"},
      {895, u"Ř€", std::string("\x9E?")},
      {65001, u"a\xDC00", "a\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp);
    EXPECT_EQ(Encode(c.cp, c.text), c.bytes);
  }
}

TEST(CodePageTest, Utf8StrictRefusesWhatLenientReplaces) {
  const struct {
    std::string bytes;
    std::u16string lenient;
  } cases[] = {
      {"\xC0\x80", u"\uFFFD\uFFFD"},    // overlong
      {"a\xE2\x82", u"a\uFFFD\uFFFD"},  // truncated at the end
      {"\xE2\x82"
       "b",
       u"\uFFFD\uFFFDb"},                                 // truncated before a letter
      {"\x80\xBF", u"\uFFFD\uFFFD"},                      // lone continuation bytes
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xF5z", u"\uFFFDz"},
      {"\xC3\xA9\xFF\xC5\x99", u"é\uFFFDř"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_FALSE(DecodeStrict(kCpUtf8, c.bytes).has_value());
    EXPECT_EQ(Decode(kCpUtf8, c.bytes), c.lenient);
  }
  const std::string valid = "Ahoj \xC5\x99\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 long ASCII run.";
  const auto text = DecodeStrict(kCpUtf8, valid);
  EXPECT_EQ(text, u"Ahoj řé€\U0001F600 long ASCII run.");
  EXPECT_EQ(Encode(kCpUtf8, *text), valid);
  EXPECT_EQ(DecodeStrict(kCpUtf8, ""), u"");
}

TEST(CodePageTest, MultiByteLenientAndStrict) {
  // 0x81 0x20 is no valid Shift-JIS pair.
  EXPECT_FALSE(DecodeStrict(932, Bytes({0x41, 0x81, 0x20})).has_value());
  const auto lenient = Decode(932, Bytes({0x41, 0x81, 0x20, 0x42}));
  ASSERT_TRUE(lenient.has_value());
  EXPECT_EQ(lenient->front(), u'A');
  EXPECT_EQ(lenient->back(), u'B');
  EXPECT_NE(lenient->find(u'\uFFFD'), std::u16string::npos);
  EXPECT_EQ(lenient->find(u'\u001A'), std::u16string::npos);
}

TEST(CodePageTest, OemAndAnsiByteForByte) {
  const ScopedSettings czech("cs_CZ.UTF-8");
  const std::u16string phrase = u"Příliš žluťoučký kůň úpěl ďábelské ódy ĚŠČŘŽÝÁÍÉŮÚŤĎŇ";
  std::string bytes = *Encode(852, phrase);
  const std::size_t size = bytes.size();
  OemToAnsi(bytes);
  EXPECT_EQ(bytes.size(), size);
  EXPECT_EQ(bytes, *Encode(1250, phrase));
  AnsiToOem(bytes);
  EXPECT_EQ(bytes, *Encode(852, phrase));

  // Box drawing has no place in 1250: the substitute keeps the byte count.
  std::string box = Bytes({0xC9, 0xCD, 0x41});
  OemToAnsi(box);
  EXPECT_EQ(box, "??A");
}

TEST(CodePageTest, OemAndAnsiAlikeChangeNothing) {
  const std::string all = AllBytes();
  for (const char* locale : {"ja_JP.UTF-8", "vi_VN.UTF-8", "th_TH.UTF-8"}) {
    SCOPED_TRACE(locale);
    const ScopedSettings settings(locale);
    std::string bytes = all;
    OemToAnsi(bytes);
    EXPECT_EQ(bytes, all);
    AnsiToOem(bytes);
    EXPECT_EQ(bytes, all);
  }
}

TEST(CodePageTest, OemAnsiTablesFollowTheSettings) {
  std::string bytes = Bytes({0x80});  // Ç in 437 and 850, Č in 852
  {
    const ScopedSettings english("en_US.UTF-8");
    OemToAnsi(bytes);
    EXPECT_EQ(bytes, Bytes({0xC7}));
  }
  bytes = Bytes({0xAC});  // Č in 852
  {
    const ScopedSettings czech("cs_CZ.UTF-8");
    OemToAnsi(bytes);
    EXPECT_EQ(bytes, Bytes({0xC8}));
  }
}

TEST(CodePageTest, KamenickyAndMazovia) {
  const std::u16string czech = u"ČčĎďĚěŇňŘřŠšŤťŮůŽžÁáÉéÍíÓóÚúÝý ĹĺĽľŔŕÄäÔôÖöÜü";
  for (CodePage cp : {895, 867}) {
    SCOPED_TRACE(cp);
    const std::string bytes = Bytes(
        {0x80, 0x87, 0x85, 0x83, 0x89, 0x88, 0xA5, 0xA4, 0x9E, 0xA9, 0x9B, 0xA8, 0x86, 0x9F, 0xA6,
         0x96, 0x92, 0x91, 0x8F, 0xA0, 0x90, 0x82, 0x8B, 0xA1, 0x95, 0xA2, 0x97, 0xA3, 0x9D, 0x98,
         0x20, 0x8A, 0x8D, 0x9C, 0x8C, 0xAB, 0xAA, 0x8E, 0x84, 0xA7, 0x93, 0x99, 0x94, 0x9A, 0x81});
    EXPECT_EQ(DecodeStrict(cp, bytes), czech);
    EXPECT_EQ(Encode(cp, czech), bytes);
  }
  const std::u16string polish = u"ĄąĆćĘęŁłŃńÓóŚśŹźŻż";
  const std::string mazovia = Bytes({0x8F, 0x86, 0x95, 0x8D, 0x90, 0x91, 0x9C, 0x92, 0xA5, 0xA4,
                                     0xA3, 0xA2, 0x98, 0x9E, 0xA0, 0xA6, 0xA1, 0xA7});
  EXPECT_EQ(DecodeStrict(620, mazovia), polish);
  EXPECT_EQ(Encode(620, polish), mazovia);

  // The upper quarter (box drawing, Greek, symbols) is the same in both as in 437.
  const std::string all = AllBytes();
  const auto ibm = Decode(437, all);
  for (CodePage cp : {895, 620}) {
    const auto own = Decode(cp, all);
    EXPECT_EQ(own->substr(0, 128), ibm->substr(0, 128)) << cp;
    EXPECT_EQ(own->substr(0xB0), ibm->substr(0xB0)) << cp;
  }
}

TEST(CodePageTest, KamenickyToAnsiThroughUtf16) {
  const ScopedSettings czech("cs_CZ.UTF-8");
  const auto text = Decode(895, Bytes({0x9E, 0x88, 0x87, 0xA8, 0x91}));
  EXPECT_EQ(Encode(kCpAnsi, *text), Bytes({0xD8, 0xEC, 0xE8, 0x9A, 0x9E}));
}

// Long texts go through ICU in pieces; a double-byte character split by a piece boundary
// must come through whole.
TEST(CodePageTest, LongMultiByteTextsSurviveThePieces) {
  std::string bytes = "A";
  std::u16string text = u"A";
  for (int i = 0; i < 600000; ++i) {
    bytes += "\x93\xFA\x96\x7B";
    text += u"日本";
  }
  EXPECT_EQ(DecodeStrict(932, bytes), text);
  EXPECT_EQ(Encode(932, text), bytes);
}

// A lone surrogate has no form in any code page; a pair has one in UTF-8 only.
TEST(CodePageTest, RepresentableRefusesLoneSurrogates) {
  const struct {
    CodePage cp;
    std::u16string text;
    bool representable;
  } cases[] = {
      {65001, u"a\U0001F600b", true},
      {65001, u"a\xD800", false},
      {65001,
       u"\xD800"
       u"b",
       false},
      {65001, u"\xDC00\xD800", false},
      {65001, u"\U0001F600\xDE00", false},
      {1250, u"P\u0159\u00EDli\u0161", true},
      {1250, u"\U0001F600", false},
      {1250, u"a\xDC00", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Representable(c.cp, c.text), c.representable)
        << c.cp << " " << c.text.size() << " units";
  }
}

TEST(CodePageTest, Utf16WithAnOddByteAtTheEnd) {
  const std::string bytes = Bytes({0x41, 0x00, 0x42});
  EXPECT_FALSE(DecodeStrict(1200, bytes).has_value());
  EXPECT_EQ(Decode(1200, bytes), u"A\uFFFD");
  EXPECT_EQ(Encode(1201, u"A\xD800"), Bytes({0x00, 0x41, 0xFF, 0xFD}));
}

}  // namespace
}  // namespace zd::platform
