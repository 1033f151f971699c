/*
 * AddressGenerator appends records one at a time to a caller's string, drawing every choice from
 * its own splitmix64 state, so the bytes depend only on the seed and the order of calls: the
 * header first, then each record. Each newly drawn person is kept so that a later record can copy
 * it as a duplicate. GenerateAddressText builds the whole list in memory, WriteAddressFile streams
 * it to a file in chunks of about one megabyte, and BenchmarkAddressFile writes it once per
 * process for the benchmarks.
 */
#pragma once
// A large Czech address list for benchmarks and whole-job timings: the kind of file users
// clean (a register exported from a Windows program), made deterministically.
//
// Columns: id;jméno;příjmení;ulice;město;PSČ;e-mail;datum narození;částka, a header row,
// ";" as separator, the double quote around values that hold a ";" or a quote (doubled
// inside), CR LF line ends, UTF-8 with a byte order mark. About a fifth of the records
// repeat the příjmení, jméno and město of an earlier record, often in another letter
// case; some values are empty. 1,000,000 records make about 95 MB.
//
// The same count and seed give the same bytes on every machine and library version: the
// generator has its own PRNG and draws numbers without <random>'s distributions, whose
// output is left to each library.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zd::bench {

// The default seed; another seed gives another list of the same shape.
inline constexpr std::uint64_t kAddressSeed = 0x5A44564F4A4B59ULL;
// The column names in UTF-8, joined by ";" as the records are.
inline constexpr std::string_view kAddressHeader =
    "id;jm\xC3\xA9no;p\xC5\x99\xC3\xADjmen\xC3\xAD;ulice;m\xC4\x9Bsto;PS\xC4\x8C;e-mail;"
    "datum narozen\xC3\xAD;\xC4\x8D\xC3\xA1stka";

class AddressGenerator {
 public:
  // Two generators with the same seed produce the same bytes when their methods are called in the
  // same order.
  explicit AddressGenerator(std::uint64_t seed = kAddressSeed) : state_(seed) {}

  // The byte order mark and the header row.
  void AppendHeader(std::string& out) const {
    out += "\xEF\xBB\xBF";
    out += kAddressHeader;
    out += "\r\n";
  }

  // One record, with its line end.
  void AppendRecord(std::string& out) {
    // Ids count from 1 in the order records are appended; a duplicate gets a new id of its own.
    const std::uint64_t id = ++count_;
    Person p;
    // About 200 records in 1000 copy an earlier person. The emptiness check keeps Below from being
    // called with zero on the first record. The copy is drawn uniformly among original people
    // only, because only those are stored.
    if (!people_.empty() && Chance(200)) {
      // A duplicate: the same person entered again, often typed in another letter case,
      // at another address.
      p = people_[Below(people_.size())];
      // caseChange takes 1 to 4, and only 1 and 2 alter the letters, so about half the duplicates
      // keep the original spelling.
      p.caseChange = static_cast<std::uint8_t>(1 + Below(4));
    } else {
      p.female = Below(2) == 0;
      // The index comes from the list for the person's sex, and a copy keeps both, so it shows the
      // same first name.
      p.first = static_cast<std::uint16_t>(
          Below(p.female ? std::size(kFemaleNames) : std::size(kMaleNames)));
      p.stem = static_cast<std::uint16_t>(Below(std::size(kSurnameStems)));
      p.suffix = static_cast<std::uint8_t>(Below(std::size(kSurnameSuffixes)));
      p.city = static_cast<std::uint16_t>(Below(std::size(kCities)));
      p.caseChange = 0;
      people_.push_back(p);
    }

    std::string first =
        p.female ? std::string(kFemaleNames[p.first]) : std::string(kMaleNames[p.first]);
    const Suffix& sx = kSurnameSuffixes[p.suffix];
    std::string surname = std::string(kSurnameStems[p.stem]);
    // The suffix pair gives both forms of one surname: stem "Dvoř" with suffix 0 gives "Dvořák" or
    // "Dvořáková".
    surname += p.female ? sx.female : sx.male;
    std::string city(kCities[p.city].name);

    out += std::to_string(id);
    out += ';';
    // The first name is empty in about 5 records in 1000. A quoted nickname is added in about 2 in
    // 1000, and AppendValue then wraps the value and doubles the quotes.
    if (!Chance(5)) {
      std::string shown = first;
      if (Chance(2)) shown += " \"" + std::string(kNicknames[Below(std::size(kNicknames))]) + '"';
      AppendValue(out, ChangeCase(shown, p.caseChange));
    }
    out += ';';
    AppendValue(out, ChangeCase(surname, p.caseChange));
    out += ';';
    // The street is empty in 1% of records. The house number runs 1 to 2000 in 10% of records and
    // 1 to 150 otherwise, with "/1" to "/60" added in 10%. "; vchod B" in 3 per 1000 forces
    // quoting.
    if (!Chance(10)) {
      std::string street(kStreets[Below(std::size(kStreets))]);
      street += ' ';
      street += std::to_string(1 + Below(Chance(100) ? 2000 : 150));
      if (Chance(100)) {
        street += '/';
        street += std::to_string(1 + Below(60));
      }
      if (Chance(3)) street += "; vchod B";
      AppendValue(out, street);
    }
    out += ';';
    AppendValue(out, ChangeCase(city, p.caseChange));
    out += ';';
    // Brno's 60200 plus Below(10) times 10, say 30, gives 60230, written as "602 30".
    const unsigned zip = kCities[p.city].zip + static_cast<unsigned>(Below(10)) * 10;
    out += std::to_string(zip / 100);
    out += ' ';
    AppendTwoDigits(out, zip % 100);
    out += ';';
    // The address uses the first name and surname before any case change, so a duplicate typed in
    // capitals still gets a lower-case address. It is also written when the first-name column was
    // left empty. "Jiří" and "Dvořák" give "jiri.dvorak@" plus a domain. The address is empty in
    // 15% of records, and a number is added in 15%.
    if (!Chance(150)) {
      out += Ascii(first);
      out += '.';
      out += Ascii(surname);
      if (Chance(150)) out += std::to_string(Below(100));
      out += '@';
      out += kDomains[Below(std::size(kDomains))];
    }
    out += ';';
    // Days 1 to 28 make every date valid for any month; years run 1930 to 2005.
    if (!Chance(15)) {
      out += std::to_string(1 + Below(28));
      out += '.';
      out += std::to_string(1 + Below(12));
      out += '.';
      out += std::to_string(1930 + Below(76));
    }
    out += ';';
    // An amount 0 to 19999 with a decimal comma and two digits, for example "1234,05"; empty in 2%
    // of records.
    if (!Chance(20)) {
      out += std::to_string(Below(20000));
      out += ',';
      AppendTwoDigits(out, static_cast<unsigned>(Below(100)));
    }
    out += "\r\n";
  }

 private:
  struct Person {
    std::uint16_t first = 0;
    std::uint16_t stem = 0;
    std::uint16_t city = 0;
    std::uint8_t suffix = 0;
    bool female = false;
    std::uint8_t caseChange = 0;  // 0 as typed; 1 upper; 2 lower; 3, 4 as typed again
  };
  struct Suffix {
    std::string_view male;
    std::string_view female;
  };
  struct City {
    std::string_view name;
    unsigned zip;  // five digits
  };

  // splitmix64: small, fast and the same everywhere.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Maps a 64-bit draw to 0 to n-1 by taking the high 64 bits of its 128-bit product with n, with
  // no division; n = 0 gives 0. Each call advances the state once.
  std::uint64_t Below(std::uint64_t n) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(Next()) * n) >> 64);
  }
  // True on average `per1000` times in 1000.
  bool Chance(unsigned per1000) { return Below(1000) < per1000; }

  // v must be below 100: 7 gives "07".
  static void AppendTwoDigits(std::string& out, unsigned v) {
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
  }

  // A value holding ";" or a quote is wrapped in quotes with each inner quote doubled: Jan "Pepa"
  // becomes "Jan ""Pepa""". Any other value is copied as it is.
  static void AppendValue(std::string& out, std::string_view v) {
    if (v.find_first_of(";\"") == std::string_view::npos) {
      out += v;
      return;
    }
    out += '"';
    for (char c : v) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }

  // Letter case of the Czech letters the lists use (UTF-8, two-byte sequences).
  static std::string ChangeCase(const std::string& s, std::uint8_t how) {
    // Cases 0, 3 and 4 return the text unchanged.
    if (how != 1 && how != 2) return s;
    const bool upper = how == 1;
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (c < 0x80) {
        out += static_cast<char>(upper ? (c >= 'a' && c <= 'z' ? c - 32 : c)
                                       : (c >= 'A' && c <= 'Z' ? c + 32 : c));
        continue;
      }
      // A lead byte at the very end is copied as it is.
      if (i + 1 >= s.size()) {
        out += static_cast<char>(c);
        continue;
      }
      // Decodes as a two-byte sequence: five bits of the lead byte and six of the next; č gives
      // 0x10D.
      unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      ++i;
      // The multiplication and division signs have no case partner and are left alone.
      if (cp >= 0xC0 && cp <= 0xFE && cp != 0xD7 && cp != 0xF7) {
        // Latin-1 letters: upper and lower case differ by 0x20.
        if (upper && cp >= 0xE0) cp -= 0x20;
        if (!upper && cp < 0xE0) cp += 0x20;
      } else if (cp >= 0x100 && cp <= 0x17F) {
        // Latin Extended-A pairs: the small letter follows its capital, which sits at an
        // even number except in the runs 0x139-0x148 and 0x179-0x17E.
        const bool oddCapitals = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
        // ř, 0x159, lies outside the odd runs, so odd means small and upper case gives 0x158. ň,
        // 0x148, lies inside them, so even means small and upper case gives 0x147.
        const bool isCapital = ((cp & 1) != 0) == oddCapitals;
        if (upper && !isCapital) --cp;
        if (!upper && isCapital) ++cp;
      }
      // Re-encoded as two bytes; every code point here is below 0x800.
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
  }

  // Lower-case ASCII for e-mail addresses: the Czech letters lose their marks.
  static std::string Ascii(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      // Capitals are lowered, and letters, digits and hyphens are kept. Anything else, spaces and
      // dots included, is dropped.
      if (c < 0x80) {
        if (c >= 'A' && c <= 'Z') {
          out += static_cast<char>(c + 32);
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
          out += static_cast<char>(c);
        }
        continue;
      }
      // A lead byte with no following byte ends the result.
      if (i + 1 >= s.size()) break;
      const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      ++i;
      out += BaseLetter(cp);
    }
    return out;
  }

  static char BaseLetter(unsigned cp) {
    // ORing with 0x20 folds Latin-1 capitals onto small letters, so Á (0xC1) and á (0xE1) both
    // give 'a'. Code points above 0xFF cannot match these cases.
    switch (cp | 0x20) {  // Latin-1 lower case
      case 0xE1:
        return 'a';
      case 0xE9:
        return 'e';
      case 0xED:
        return 'i';
      case 0xF3:
        return 'o';
      case 0xFA:
        return 'u';
      case 0xFD:
        return 'y';
      default:
        break;
    }
    // A capital and small letter of Latin Extended-A map to the same base letter; any other code
    // point gives 'x'.
    switch (cp) {
      case 0x10C:
      case 0x10D:
        return 'c';
      case 0x10E:
      case 0x10F:
        return 'd';
      case 0x11A:
      case 0x11B:
        return 'e';
      case 0x147:
      case 0x148:
        return 'n';
      case 0x158:
      case 0x159:
        return 'r';
      case 0x160:
      case 0x161:
        return 's';
      case 0x164:
      case 0x165:
        return 't';
      case 0x16E:
      case 0x16F:
        return 'u';
      case 0x17D:
      case 0x17E:
        return 'z';
      default:
        return 'x';
    }
  }

  static constexpr std::string_view kMaleNames[] = {
      "Jan",      "Petr",    "Josef",     "Pavel",    "Martin",    "Tomáš",     "Jaroslav",
      "Miroslav", "Zdeněk",  "Václav",    "Michal",   "František", "Jiří",      "Karel",
      "Milan",    "Lukáš",   "Jakub",     "David",    "Ondřej",    "Vladimír",  "Stanislav",
      "Roman",    "Radek",   "Marek",     "Daniel",   "Aleš",      "Vojtěch",   "Filip",
      "Adam",     "Matěj",   "Libor",     "Antonín",  "Ladislav",  "Luboš",     "Dušan",
      "Bohumil",  "Oldřich", "Vlastimil", "Jindřich", "Štěpán",    "Rostislav", "Přemysl",
      "Kamil",    "Igor",    "Vít",       "Šimon",    "Dominik",   "Richard",   "Ivo",
      "Bořivoj"};
  static constexpr std::string_view kFemaleNames[] = {
      "Jana",    "Marie",    "Eva",      "Hana",      "Anna",     "Lenka",   "Kateřina", "Věra",
      "Lucie",   "Alena",    "Petra",    "Jaroslava", "Veronika", "Martina", "Ludmila",  "Jitka",
      "Helena",  "Michaela", "Zdeňka",   "Ivana",     "Tereza",   "Monika",  "Zuzana",   "Markéta",
      "Barbora", "Eliška",   "Kristýna", "Klára",     "Dagmar",   "Šárka",   "Irena",    "Jiřina",
      "Božena",  "Růžena",   "Simona",   "Renata",    "Pavla",    "Blanka",  "Olga",     "Dana",
      "Radka",   "Romana",   "Vlasta",   "Marcela",   "Andrea",   "Nikola",  "Adéla",    "Natálie",
      "Ilona",   "Bohumila"};
  static constexpr std::string_view kNicknames[] = {"Honza", "Pepa", "Áda",  "Ferda",
                                                    "Mája",  "Bára", "Kuba", "Zdenda"};
  static constexpr std::string_view kSurnameStems[] = {
      "Nov",  "Svob", "Dvoř", "Čern",  "Proch", "Kuč",  "Ves",  "Hor",  "Něm",  "Pokor",
      "Posp", "Háj",  "Král", "Jel",   "Růž",   "Ben",  "Fial", "Sedl", "Dol",  "Zem",
      "Kol",  "Navr", "Čerm", "Van",   "Urb",   "Blaž", "Kříž", "Kov",  "Krat", "Bart",
      "Vlč",  "Pol",  "Mus",  "Kop",   "Šim",   "Kon",  "Mal",  "Hol",  "Štěp", "Kad",
      "Stan", "Dost", "Souk", "Šťast", "Mar",   "Mor",  "Sýk",  "Tich", "Val",  "Vávr",
      "Mat",  "Bláh", "Říh",  "Ševč",  "Bur",   "Hruš", "Maš",  "Pavl", "Duš",  "Jand",
      "Hrub", "Mach", "Kaz",  "Hud",   "Ber",   "Šeb",  "Havl", "Bed",  "Cib",  "Dan",
      "Fil",  "Grus", "Jan",  "Kub",   "Lang",  "Med",  "Nos",  "Ondr", "Petr", "Rad",
      "Sob",  "Tom",  "Vit",  "Zach",  "Žab",   "Brab", "Chal", "Krej", "Lich", "Mlyn",
      "Pech", "Rys",  "Skal", "Trn",   "Vrb",   "Zík",  "Lis",  "Hanz", "Koub", "Žiž"};
  static constexpr Suffix kSurnameSuffixes[] = {
      {"ák", "áková"}, {"ek", "ková"},  {"íček", "íčková"}, {"a", "ová"},       {"ý", "á"},
      {"ec", "cová"},  {"ík", "íková"}, {"ovský", "ovská"}, {"ička", "ičková"}, {"il", "ilová"}};
  static constexpr std::string_view kStreets[] = {
      "Nádražní",  "Husova",       "Masarykova", "Palackého",   "Komenského", "Školní",
      "Zahradní",  "Krátká",       "Dlouhá",     "Na Výsluní",  "U Potoka",   "Polní",
      "Lipová",    "Sokolská",     "Tyršova",    "Jiráskova",   "Smetanova",  "Havlíčkova",
      "Žižkova",   "Riegrova",     "Revoluční",  "Čs. armády",  "Nerudova",   "Purkyňova",
      "Fügnerova", "Svatoplukova", "Na Příkopě", "Vinohradská", "Mánesova",   "Wolkerova",
      "Bezručova", "K Lesu",       "Pod Vinicí", "V Úvozu",     "Luční",      "Jabloňová",
      "Třešňová",  "Družstevní",   "Průmyslová", "Větrná",      "Slunečná",   "Kpt. Jaroše",
      "nám. Míru", "Hlavní",       "Okružní",    "Brněnská",    "Pražská",    "Jihlavská",
      "Olomoucká", "Za Humny",     "U Hřiště",   "Příčná",      "Kostelní",   "Mlýnská",
      "Sadová"};
  static constexpr City kCities[] = {{"Praha 1", 11000},
                                     {"Praha 2", 12000},
                                     {"Praha 3", 13000},
                                     {"Praha 4", 14000},
                                     {"Praha 5", 15000},
                                     {"Praha 6", 16000},
                                     {"Praha 7", 17000},
                                     {"Praha 8", 18000},
                                     {"Praha 9", 19000},
                                     {"Praha 10", 10000},
                                     {"Brno", 60200},
                                     {"Ostrava", 70200},
                                     {"Plzeň", 30100},
                                     {"Liberec", 46001},
                                     {"Olomouc", 77900},
                                     {"České Budějovice", 37001},
                                     {"Hradec Králové", 50002},
                                     {"Ústí nad Labem", 40001},
                                     {"Pardubice", 53002},
                                     {"Zlín", 76001},
                                     {"Havířov", 73601},
                                     {"Kladno", 27201},
                                     {"Most", 43401},
                                     {"Opava", 74601},
                                     {"Frýdek-Místek", 73801},
                                     {"Karviná", 73301},
                                     {"Jihlava", 58601},
                                     {"Teplice", 41501},
                                     {"Děčín", 40502},
                                     {"Karlovy Vary", 36001},
                                     {"Chomutov", 43001},
                                     {"Jablonec nad Nisou", 46601},
                                     {"Mladá Boleslav", 29301},
                                     {"Prostějov", 79601},
                                     {"Přerov", 75002},
                                     {"Česká Lípa", 47001},
                                     {"Třebíč", 67401},
                                     {"Třinec", 73961},
                                     {"Tábor", 39002},
                                     {"Znojmo", 66902},
                                     {"Příbram", 26101},
                                     {"Cheb", 35002},
                                     {"Kolín", 28002},
                                     {"Trutnov", 54101},
                                     {"Písek", 39701},
                                     {"Kroměříž", 76701},
                                     {"Orlová", 73514},
                                     {"Vsetín", 75501},
                                     {"Šumperk", 78701},
                                     {"Uherské Hradiště", 68601},
                                     {"Břeclav", 69002},
                                     {"Hodonín", 69501},
                                     {"Český Těšín", 73701},
                                     {"Litoměřice", 41201},
                                     {"Havlíčkův Brod", 58001},
                                     {"Nový Jičín", 74101},
                                     {"Chrudim", 53701},
                                     {"Krnov", 79401},
                                     {"Litvínov", 43601},
                                     {"Strakonice", 38601},
                                     {"Valašské Meziříčí", 75701},
                                     {"Sokolov", 35601},
                                     {"Klatovy", 33901},
                                     {"Kopřivnice", 74221},
                                     {"Jindřichův Hradec", 37701},
                                     {"Žďár nad Sázavou", 59101},
                                     {"Vyškov", 68201},
                                     {"Blansko", 67801},
                                     {"Náchod", 54701},
                                     {"Kutná Hora", 28401},
                                     {"Jirkov", 43111},
                                     {"Bohumín", 73581},
                                     {"Mělník", 27601},
                                     {"Beroun", 26601},
                                     {"Brandýs nad Labem", 25001},
                                     {"Žatec", 43801},
                                     {"Kralupy nad Vltavou", 27801},
                                     {"Louny", 44001},
                                     {"Kadaň", 43201},
                                     {"Hranice", 75301},
                                     {"Otrokovice", 76502},
                                     {"Benešov", 25601},
                                     {"Říčany", 25101},
                                     {"Svitavy", 56802},
                                     {"Uherský Brod", 68801},
                                     {"Rožnov pod Radhoštěm", 75661},
                                     {"Jičín", 50601},
                                     {"Slaný", 27401},
                                     {"Neratovice", 27711},
                                     {"Pelhřimov", 39301},
                                     {"Rakovník", 26901},
                                     {"Nymburk", 28802},
                                     {"Poděbrady", 29001},
                                     {"Vysoké Mýto", 56601},
                                     {"Dvůr Králové nad Labem", 54401},
                                     {"Ostrov", 36301},
                                     {"Domažlice", 34401},
                                     {"Bruntál", 79201},
                                     {"Lysá nad Labem", 28922},
                                     {"Rychnov nad Kněžnou", 51601},
                                     {"Tachov", 34701},
                                     {"Humpolec", 39601},
                                     {"Semily", 51301},
                                     {"Turnov", 51101},
                                     {"Čáslav", 28601},
                                     {"Prachatice", 38301},
                                     {"Velké Meziříčí", 59401},
                                     {"Milevsko", 39901},
                                     {"Sušice", 34201},
                                     {"Vimperk", 38501},
                                     {"Telč", 58856},
                                     {"Mikulov", 69201}};
  static constexpr std::string_view kDomains[] = {"seznam.cz",  "email.cz",    "gmail.com",
                                                  "centrum.cz", "post.cz",     "volny.cz",
                                                  "atlas.cz",   "outlook.com", "tiscali.cz"};

  // The splitmix64 counter, advanced by every draw.
  std::uint64_t state_;
  std::uint64_t count_ = 0;
  // Grows by one per original record, about 800,000 for a million records.
  std::vector<Person> people_;  // earlier people, for duplicates
};

// The whole list as bytes: byte order mark, header row and `records` records.
inline std::string GenerateAddressText(std::size_t records, std::uint64_t seed = kAddressSeed) {
  AddressGenerator gen(seed);
  std::string out;
  // About 100 bytes per record plus room for the header, so the string rarely has to grow.
  out.reserve(records * 100 + 128);
  gen.AppendHeader(out);
  for (std::size_t i = 0; i < records; ++i) gen.AppendRecord(out);
  return out;
}

// Writes the list to a file (path in the platform's own encoding). False when the file
// cannot be written.
inline bool WriteAddressFile(const char* path, std::size_t records,
                             std::uint64_t seed = kAddressSeed) {
  // The deleter closes the file on every early return.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path, "wb"), &std::fclose);
  if (!f) return false;
  AddressGenerator gen(seed);
  std::string chunk;
  chunk.reserve(1 << 20);
  gen.AppendHeader(chunk);
  for (std::size_t i = 0; i < records; ++i) {
    gen.AppendRecord(chunk);
    // Flushing when the chunk nears one megabyte keeps memory flat for any record count.
    if (chunk.size() >= (1 << 20) - 512) {
      if (std::fwrite(chunk.data(), 1, chunk.size(), f.get()) != chunk.size()) return false;
      chunk.clear();
    }
  }
  if (std::fwrite(chunk.data(), 1, chunk.size(), f.get()) != chunk.size()) return false;
  // Releasing first keeps the deleter from closing the file a second time, and the result of
  // fclose reports a failed final flush.
  return std::fclose(f.release()) == 0;
}

// The generated list of a benchmark, written once per process into the temporary folder
// and removed at exit; ZDVOJKY_BENCH_ADDRESSES names a ready file instead. An empty path
// when the file cannot be written.
inline const std::filesystem::path& BenchmarkAddressFile(std::size_t records) {
  namespace fs = std::filesystem;
  // Initialized once: the first call's count decides the file, and later counts, like the 0 passed
  // at exit, are ignored. A failed write leaves the path empty for the rest of the process.
  static const fs::path path = [records] {
    // A named file is used only if it exists; otherwise the list is generated.
    if (const char* given = std::getenv("ZDVOJKY_BENCH_ADDRESSES"); given && fs::exists(given)) {
      return fs::path(given);
    }
    // The process id in the name keeps benchmark processes running side by side apart.
    const fs::path file =
        fs::temp_directory_path() / ("zdvojky-addresses-" + std::to_string(::getpid()) + ".csv");
    if (!WriteAddressFile(file.c_str(), records)) return fs::path();
    std::atexit([] {
      std::error_code ec;
      // Nothing is removed while the variable is set. BenchmarkAddressFile(0) here only returns
      // the stored path.
      if (!std::getenv("ZDVOJKY_BENCH_ADDRESSES")) fs::remove(BenchmarkAddressFile(0), ec);
    });
    return file;
  }();
  return path;
}

}  // namespace zd::bench
