// Excel 2007 and later workbooks (.xlsx, .xlsm): a package of XML parts found through
// relationships: the workbook with its sheet list, the shared strings, the styles (which
// numbers are dates and times) and one part per worksheet.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringTable.h"
#include "platform/utf.h"
#include "workbook/SheetCells.h"
#include "workbook/WorkbookDates.h"
#include "workbook/ZipPackage.h"
#include "workbook/ZipReaders.h"
#include "workbook/ZipWorkbook.h"

namespace zd {

namespace {

// The package's own relationships part: ReadRelationships reads it when it gets an empty part
// name, and the main part (the workbook) is found through it.
constexpr std::string_view kRootRelationships = "_rels/.rels";

// The last segment of a relationship type: "officeDocument", "worksheet", ... The rest
// differs between the transitional and the strict form of the format.
std::string_view TypeName(std::string_view type) {
  // Everything after the last '/' is kept: a type ending in "/relationships/worksheet" gives
  // "worksheet". A type with no slash is returned whole.
  const std::size_t slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

// The value of one hexadecimal digit of either case, or -1. The callers use -1 to leave a '%' or
// "_x" that is not a full escape as plain text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The part a relationship target names, seen from the part `source`: targets are
// relative to the source's folder, or absolute from the package root when they start
// with "/"; "." and ".." segments and %-escapes are resolved. Zip entry names have no
// leading "/".
std::string ResolveTarget(std::string_view source, std::string_view target) {
  // First pass: each '%' followed by two hex digits becomes that byte, so "%20" gives a space. A
  // '%' near the end or before other characters is copied unchanged.
  std::string decoded;
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] == '%' && i + 2 < target.size() && HexDigit(target[i + 1]) >= 0 &&
        HexDigit(target[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(HexDigit(target[i + 1]) * 16 + HexDigit(target[i + 2])));
      i += 2;
    } else {
      decoded.push_back(target[i]);
    }
  }
  std::string path;
  // A relative target is put after the source's folder, including its slash. Source
  // "xl/workbook.xml" with target "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml". For
  // the root relationships the source is empty, so the target stays as it is.
  if (decoded.empty() || decoded[0] != '/') {
    const std::size_t slash = source.rfind('/');
    if (slash != std::string_view::npos) path = std::string(source.substr(0, slash + 1));
  }
  path += decoded;

  // Second pass: the path is split at '/'. Empty and "." segments are dropped, and ".." removes
  // the segment before it, or nothing at the root. The loop runs until start passes the end, so
  // the last segment is seen too. For example, "xl/worksheets/../styles.xml" gives
  // "xl/styles.xml".
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  // The segments are joined again without a leading slash, so an absolute "/xl/workbook.xml"
  // becomes "xl/workbook.xml".
  std::string result;
  for (const std::string& segment : segments) {
    if (!result.empty()) result.push_back('/');
    result += segment;
  }
  return result;
}

// The relationships part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string RelationshipsOf(std::string_view part) {
  // A part at the package root has its relationships in the root folder's "_rels": "workbook.xml"
  // gives "_rels/workbook.xml.rels".
  const std::size_t slash = part.rfind('/');
  if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
  return std::string(part.substr(0, slash + 1)) + "_rels/" + std::string(part.substr(slash + 1)) +
         ".rels";
}

// One internal relationship. Its type is kept as the last segment only, so the transitional and
// the strict form compare equal.
struct TRelationship {
  std::string id;
  std::string type;  // its last segment
  std::string part;  // resolved
};

class TRelationshipsHandler final : public TXmlHandler {
 public:
  // `source` is the part whose relationships are read. Every target is resolved against it, and
  // results go to `out`, which must outlive the parse.
  TRelationshipsHandler(std::string source, std::vector<TRelationship>& out)
      : source_(std::move(source)), out_(out) {}
  void StartElement(const TXmlName& name, const TXmlAttributes& attributes) override {
    if (!name.Is("Relationship")) return;
    // Links that point outside the package are skipped. So are entries that lack any of Id, Type
    // or Target, so every kept relationship has all three.
    const char* mode = attributes.Find("TargetMode");
    if (mode != nullptr && std::string_view(mode) == "External") return;
    const char* id = attributes.Find("Id");
    const char* type = attributes.Find("Type");
    const char* target = attributes.Find("Target");
    if (id == nullptr || type == nullptr || target == nullptr) return;
    out_.push_back(TRelationship{id, std::string(TypeName(type)), ResolveTarget(source_, target)});
  }
  void EndElement(const TXmlName&) override {}

 private:
  std::string source_;
  std::vector<TRelationship>& out_;
};

// An empty `part` means the package root. A part with no relationships part gives an empty list,
// not an error.
std::vector<TRelationship> ReadRelationships(const TZipPackage& package, std::string_view part) {
  std::vector<TRelationship> relationships;
  const std::string rels = part.empty() ? std::string(kRootRelationships) : RelationshipsOf(part);
  if (!package.Has(rels)) return relationships;
  TRelationshipsHandler handler(std::string(part), relationships);
  package.ParseXml(rels, handler);
  return relationships;
}

// The first relationship of the type in list order, or null. The pointer points into
// `relationships` and is valid only while that vector is unchanged.
const TRelationship* FindType(const std::vector<TRelationship>& relationships,
                              std::string_view type) {
  for (const TRelationship& r : relationships) {
    if (r.type == type) return &r;
  }
  return nullptr;
}

// A missing attribute is false, and so is any text other than "1", "true" or "on".
bool IsTrue(const char* value) {
  if (value == nullptr) return false;
  const std::string_view v(value);
  return v == "1" || v == "true" || v == "on";
}

struct TSheetEntry {
  std::string name;  // UTF-8
  std::string part;
};

// Reads the main part: whether serials count from 1904, and the sheet list with each sheet's
// relationship id. It sets `done` when <sheets> ends, or at once when the root is not <workbook>.
class TWorkbookHandler final : public TXmlHandler {
 public:
  struct TSheet {
    std::string name;
    std::string id;
  };
  // The first element seen is the root, and it alone decides isWorkbook.
  void StartElement(const TXmlName& name, const TXmlAttributes& attributes) override {
    if (!started) {
      // A Word or PowerPoint package has a main part too, but not a workbook.
      started = true;
      isWorkbook = name.Is("workbook");
      if (!isWorkbook) done = true;
      return;
    }
    if (name.Is("workbookPr")) {
      date1904 = IsTrue(attributes.Find("date1904"));
    } else if (name.Is("sheet")) {
      const char* sheetName = attributes.Find("name");
      // r:id is the only "id" in a namespace; sheetId has a name of its own.
      const char* id = attributes.Find(kRelationshipsTransitional, "id");
      if (id == nullptr) id = attributes.Find(kRelationshipsStrict, "id");
      // A sheet without a name or an id is still listed, with an empty string in its place.
      sheets.push_back(TSheet{sheetName ? sheetName : "", id ? id : ""});
    }
  }
  void EndElement(const TXmlName& name) override {
    if (name.Is("sheets")) done = true;
  }

  static constexpr std::string_view kRelationshipsTransitional =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  static constexpr std::string_view kRelationshipsStrict =
      "http://purl.oclc.org/ooxml/officeDocument/relationships";

  bool started = false;
  bool isWorkbook = false;
  bool date1904 = false;
  // The sheets in the order of the workbook part. After filtering in the constructor, this order
  // is the 1-based order that SheetName and Sheet use.
  std::vector<TSheet> sheets;
};

// Excel writes characters that XML cannot hold (and a "_x" that is meant literally) as
// "_xHHHH_": one UTF-16 unit in hexadecimal.
void DecodeEscapes(std::string& text) {
  // Most texts hold no "_x", and they are returned untouched without building a new string.
  if (text.find("_x") == std::string::npos) return;
  std::u16string units;
  std::string out;
  // Returns the unit of an escape starting at i, or -1 unless the seven characters at i are "_x",
  // four hex digits and "_". For example, "_x000D_" gives 13.
  const auto unitAt = [&](std::size_t i) -> int {
    if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') {
      return -1;
    }
    int value = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
      const int d = HexDigit(text[k]);
      if (d < 0) return -1;
      value = value * 16 + d;
    }
    return value;
  };
  // Bytes outside escapes are copied one by one, so UTF-8 text passes through unchanged.
  std::size_t i = 0;
  while (i < text.size()) {
    const int unit = unitAt(i);
    if (unit < 0) {
      out.push_back(text[i++]);
      continue;
    }
    units.assign(1, static_cast<char16_t>(unit));
    i += 7;
    // A high surrogate takes the next escape with it when that one is a low surrogate, so the pair
    // becomes a single code point. Otherwise the unit is converted alone.
    if (unit >= 0xD800 && unit < 0xDC00) {
      const int low = unitAt(i);
      if (low >= 0xDC00 && low < 0xE000) {
        units.push_back(static_cast<char16_t>(low));
        i += 7;
      }
    }
    out += platform::ToUtf8(units);
  }
  text = std::move(out);
}

// Collects the text of string items (<si> of the shared strings, <is> of a cell): the
// plain <t> or the <t> of every rich text run, without the phonetic guides (<rPh>).
class TStringItem {
 public:
  // phonetic_ counts open <rPh> elements, so a <t> inside a phonetic guide is never read. inText_
  // is true only inside a <t> that counts.
  void Start(const TXmlName& name) {
    if (name.Is("rPh"))
      ++phonetic_;
    else if (name.Is("t") && phonetic_ == 0)
      inText_ = true;
  }
  void End(const TXmlName& name) {
    if (name.Is("rPh"))
      --phonetic_;
    else if (name.Is("t"))
      inText_ = false;
  }
  void Characters(std::string_view text) {
    if (inText_) text_.append(text);
  }
  std::string& Text() { return text_; }
  // Called before each item, so text or nesting left from the previous item cannot leak into the
  // next.
  void Clear() {
    text_.clear();
    inText_ = false;
    phonetic_ = 0;
  }

 private:
  std::string text_;
  bool inText_ = false;
  int phonetic_ = 0;
};

class TSharedStringsHandler final : public TXmlHandler {
 public:
  explicit TSharedStringsHandler(TTextPool& pool) : pool_(pool) { localNamesOnly = true; }
  void StartElement(const TXmlName& name, const TXmlAttributes&) override {
    if (name.Is("si")) {
      inItem_ = true;
      item_.Clear();
    } else if (inItem_) {
      item_.Start(name);
    }
  }
  void EndElement(const TXmlName& name) override {
    if (name.Is("si")) {
      inItem_ = false;
      // Every <si> adds exactly one entry, even an empty one. The pool index therefore equals the
      // item's position, which is what a cell of type "s" refers to.
      DecodeEscapes(item_.Text());
      pool_.Add(item_.Text());
    } else if (inItem_) {
      item_.End(name);
    }
  }
  void Characters(std::string_view text) override {
    if (inItem_) item_.Characters(text);
  }

 private:
  TTextPool& pool_;
  TStringItem item_;
  bool inItem_ = false;
};

// The whole text must be decimal digits that fit in an unsigned. from_chars takes no sign and no
// whitespace, and a null pointer gives false.
bool ParseUnsigned(const char* text, unsigned& value) {
  if (text == nullptr) return false;
  const std::string_view v(text);
  const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), value);
  return error == std::errc() && end == v.data() + v.size();
}

// Number format ids of the cell formats (<cellXfs>), as kinds.
class TStylesHandler final : public TXmlHandler {
 public:
  // A <numFmt> maps its id to the kind derived from its format code. Each <xf> inside <cellXfs>
  // appends its numFmtId, so an index into formats_ is a cell's style index `s`. An xf without a
  // valid numFmtId counts as format 0.
  void StartElement(const TXmlName& name, const TXmlAttributes& attributes) override {
    if (name.Is("numFmt")) {
      unsigned id = 0;
      const char* code = attributes.Find("formatCode");
      if (ParseUnsigned(attributes.Find("numFmtId"), id) && code != nullptr) {
        custom_.emplace_back(id, NumberFormatKind(code));
      }
    } else if (name.Is("cellXfs")) {
      inCellFormats_ = true;
    } else if (name.Is("xf") && inCellFormats_) {
      unsigned id = 0;
      ParseUnsigned(attributes.Find("numFmtId"), id);
      formats_.push_back(id);
    }
  }
  void EndElement(const TXmlName& name) override {
    if (name.Is("cellXfs")) inCellFormats_ = false;
  }

  // Each style's kind is the built-in kind of its format id, overridden by a custom format with
  // the same id. If ids repeat, the last custom entry wins.
  std::vector<TNumberKind> Kinds() const {
    std::vector<TNumberKind> kinds;
    kinds.reserve(formats_.size());
    for (const unsigned id : formats_) {
      TNumberKind kind = BuiltInFormatKind(id);
      for (const auto& [customId, customKind] : custom_) {
        if (customId == id) kind = customKind;
      }
      kinds.push_back(kind);
    }
    return kinds;
  }

 private:
  std::vector<std::pair<unsigned, TNumberKind>> custom_;
  std::vector<unsigned> formats_;
  bool inCellFormats_ = false;
};

// "B12" -> column 2, row 12; false for anything else.
bool ParseCellReference(std::string_view ref, std::uint32_t& row, std::uint32_t& column) {
  // The letters are read as base 26 with A=1, case-insensitively. For example, "AB" = 1*26+2 = 28.
  // The text fails when it has no letters, no digits, other characters, or a value above
  // UINT32_MAX.
  std::size_t i = 0;
  std::uint64_t col = 0;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
    // ORing 0x20 lowercases an ASCII letter, so 'B' and 'b' both give 2.
    col = col * 26 + static_cast<std::uint64_t>((ref[i] | 0x20) - 'a' + 1);
    if (col > UINT32_MAX) return false;
    ++i;
  }
  // The text must have letters and then at least one character more: "B" and "12" fail.
  if (i == 0 || i == ref.size()) return false;
  std::uint64_t r = 0;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9') return false;
    r = r * 10 + static_cast<std::uint64_t>(ref[i] - '0');
    if (r > UINT32_MAX) return false;
  }
  row = static_cast<std::uint32_t>(r);
  column = static_cast<std::uint32_t>(col);
  return row > 0;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                           text.front() == '\r')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                           text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Surrounding whitespace is trimmed, and one leading '+' is dropped, since from_chars does not
// take it. The rest must be used up completely. For example, " +1.5e3 " gives 1500, while "1,5"
// fails.
bool ParseNumber(std::string_view text, double& value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The t attribute of a cell: what its <v> holds. Unknown ones are read as numbers, and
// kept as text when they are not.
enum class TCellType { kNumber, kShared, kInline, kString, kBoolean, kError, kDate, kUnknown };

// A cell without t holds a number.
TCellType CellType(const char* type) {
  if (type == nullptr) return TCellType::kNumber;
  const std::string_view t(type);
  if (t == "s") return TCellType::kShared;
  if (t == "inlineStr") return TCellType::kInline;
  if (t == "str") return TCellType::kString;
  if (t == "b") return TCellType::kBoolean;
  if (t == "e") return TCellType::kError;
  if (t == "d") return TCellType::kDate;
  if (t == "n") return TCellType::kNumber;
  return TCellType::kUnknown;
}

class TSheetHandler final : public TXmlHandler {
 public:
  TSheetHandler(TSheetCells& cells, const TTextPool& strings, const std::vector<TNumberKind>& kinds,
                bool date1904)
      : cells_(cells), strings_(strings), kinds_(kinds), date1904_(date1904) {
    localNamesOnly = true;
  }

  // Inside a cell only <v>, <is> and the content of <is> matter. <c> and <row> are handled only
  // outside a cell.
  void StartElement(const TXmlName& name, const TXmlAttributes& attributes) override {
    if (inCell_) {
      if (name.Is("v")) {
        inValue_ = true;
      } else if (name.Is("is")) {
        inInline_ = true;
        hasInline_ = true;
      } else if (inInline_) {
        inline_.Start(name);
      }
      return;
    }
    if (name.Is("c")) {
      StartCell(attributes);
    } else if (name.Is("row")) {
      unsigned r = 0;
      // The row comes from r when it is a positive number, else it is one past the previous row:
      // rows without r after <row r="5"> become 6, 7 and so on. column_ is reset so cells without
      // r count from column 1.
      row_ = ParseUnsigned(attributes.Find("r"), r) && r > 0 ? r : row_ + 1;
      column_ = 0;
    }
  }

  void EndElement(const TXmlName& name) override {
    if (!inCell_) return;
    if (name.Is("c")) {
      EndCell();
    } else if (name.Is("v")) {
      inValue_ = false;
    } else if (name.Is("is")) {
      inInline_ = false;
    } else if (inInline_) {
      inline_.End(name);
    }
  }

  void Characters(std::string_view text) override {
    if (inValue_) {
      value_.append(text);
    } else if (inInline_) {
      inline_.Characters(text);
    }
  }

 private:
  void StartCell(const TXmlAttributes& attributes) {
    inCell_ = true;
    skip_ = false;
    value_.clear();
    inline_.Clear();
    hasInline_ = false;
    // A cell without r takes the current row (1 before any <row>) and the column after the
    // previous cell.
    std::uint32_t row = row_ == 0 ? 1 : row_;
    std::uint32_t column = column_ + 1;
    // One look at each attribute: a sheet has millions of cells.
    const char* ref = nullptr;
    const char* type = nullptr;
    const char* styleText = nullptr;
    // Raw() lists name/value pairs ending in null. Only one-letter names count, possibly after a
    // single prefix such as "x:r". Any longer name is skipped, so testing the first letter is
    // enough.
    for (const char** a = attributes.Raw(); *a != nullptr; a += 2) {
      const char* name = a[0];
      if (name[0] == '\0' || name[1] != '\0') {
        const char* colon = std::strchr(name, ':');
        if (colon == nullptr || colon[1] == '\0' || colon[2] != '\0') continue;
        name = colon + 1;
      }
      if (name[0] == 'r')
        ref = a[1];
      else if (name[0] == 't')
        type = a[1];
      else if (name[0] == 's')
        styleText = a[1];
    }
    // A cell whose address is none is left out, and counted.
    if (ref != nullptr && !ParseCellReference(ref, row, column)) {
      ++unread_;
      skip_ = true;
      return;
    }
    // The limits are checked before BeginRow, so nothing of an oversized cell reaches cells_.
    if (row > TSheetCells::kMaxRows || column > TSheetCells::kMaxColumns) FailSheetTooLarge();
    // BeginRow is called once per change of row, not once per cell. begunRow_ starts at 0, which
    // no valid row has, so the first cell always begins a row.
    if (row != begunRow_) {
      cells_.BeginRow(row);
      begunRow_ = row;
    }
    // Kept so that the next cell without r follows this one.
    row_ = row;
    column_ = column;
    type_ = CellType(type);
    // A missing style, or one past the list (also when the styles were not read), leaves the plain
    // number kind.
    unsigned style = 0;
    kind_ = TNumberKind::kNumber;
    if (ParseUnsigned(styleText, style) && style < kinds_.size()) {
      kind_ = kinds_[style];
    }
  }

  void EndCell() {
    inCell_ = false;
    inValue_ = false;
    inInline_ = false;
    if (skip_) return;
    // A cell of unknown type adds nothing. It counts as unread only when it held a value or inline
    // text, so empty ones pass silently.
    if (type_ == TCellType::kUnknown) {
      if (!Trim(value_).empty() || hasInline_) ++unread_;
      return;
    }
    // The value is an index into the shared strings. An empty value adds no cell, and a
    // non-numeric index or one past the pool counts as unread.
    if (type_ == TCellType::kShared) {
      const std::string_view v = Trim(value_);
      if (v.empty()) return;
      unsigned index = 0;
      const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), index);
      if (error != std::errc() || end != v.data() + v.size() || index >= strings_.Size()) {
        ++unread_;
        return;
      }
      cells_.AddPooled(column_, index);
    } else if (hasInline_ && (type_ == TCellType::kInline || Trim(value_).empty())) {
      // Inline text, also where a writer left out the type that goes with it.
      DecodeEscapes(inline_.Text());
      cells_.AddText(column_, inline_.Text());
    } else if (type_ == TCellType::kString || type_ == TCellType::kInline ||
               type_ == TCellType::kError) {
      // Types str and e, and inlineStr without <is>, keep the text of <v> as is: an error cell
      // gives e.g. "#N/A".
      DecodeEscapes(value_);
      cells_.AddText(column_, value_);
    } else if (type_ == TCellType::kBoolean) {
      // Only 1, 0, true and false become booleans. Anything else is kept as its text.
      const std::string_view v = Trim(value_);
      if (v == "1" || v == "true")
        cells_.AddBoolean(column_, true);
      else if (v == "0" || v == "false")
        cells_.AddBoolean(column_, false);
      else
        cells_.AddText(column_, value_);
    } else if (type_ == TCellType::kDate) {
      // Type d holds an ISO date-time, which becomes a serial and a kind. Text that does not parse
      // is kept as it is.
      double serial = 0;
      TNumberKind kind = TNumberKind::kNumber;
      if (ParseIsoDateTime(Trim(value_), serial, kind))
        cells_.AddNumber(column_, serial, kind);
      else
        cells_.AddText(column_, value_);
    } else {
      // A plain number cell whose value does not parse is kept as its trimmed text.
      double number = 0;
      if (!ParseNumber(value_, number)) {
        cells_.AddText(column_, Trim(value_));
        return;
      }
      TNumberKind kind = kind_;
      // For a date or time style, the number and the style's kind go through WorkbookSerialToDays
      // with the workbook's 1904 flag, and its result is the kind stored.
      if (kind != TNumberKind::kNumber) kind = WorkbookSerialToDays(number, kind, date1904_);
      cells_.AddNumber(column_, number, kind);
    }
  }

  TSheetCells& cells_;
  const TTextPool& strings_;
  const std::vector<TNumberKind>& kinds_;
  const bool date1904_;

  // row_ and column_ are the last cell's address, used for cells without r. begunRow_ is the row
  // last passed to BeginRow.
  std::uint32_t row_ = 0;
  std::uint32_t column_ = 0;
  std::uint32_t begunRow_ = 0;
  bool inCell_ = false;
  bool skip_ = false;  // the cell is counted as unread
  bool inValue_ = false;
  bool inInline_ = false;
  bool hasInline_ = false;
  TCellType type_ = TCellType::kNumber;
  TNumberKind kind_ = TNumberKind::kNumber;
  std::string value_;
  TStringItem inline_;

 public:
  // Cells left out, read by ReadCells after the parse.
  std::size_t unread_ = 0;
};

class TXlsxWorkbook final : public TSpreadsheetWorkbook {
 public:
  explicit TXlsxWorkbook(const std::u16string& fileName) : fileName_(fileName) {
    const TZipPackage package(fileName_);
    const std::vector<TRelationship> root = ReadRelationships(package, {});
    const TRelationship* office = FindType(root, "officeDocument");
    std::string workbook = office ? office->part : "xl/workbook.xml";
    // A main part ending in ".bin" is refused with its own message, before any XML is parsed.
    if (workbook.size() > 4 && workbook.compare(workbook.size() - 4, 4, ".bin") == 0) {
      throw ESpreadsheetError(
          "Sešit je v binárním formátu Excelu (.xlsb), který program nečte. Uložte ho v "
          "Excelu jako sešit .xlsx a otevřete ho znovu.");
    }
    if (!package.Has(workbook)) {
      throw ESpreadsheetError(zip_messages::kNotWorkbook);
    }
    TWorkbookHandler handler;
    package.ParseXml(workbook, handler);
    // The main part of another kind of document has a different root, which sets isWorkbook false.
    if (!handler.isWorkbook) throw ESpreadsheetError(zip_messages::kNotWorkbook);
    date1904_ = handler.date1904;

    const std::vector<TRelationship> relationships = ReadRelationships(package, workbook);
    if (const TRelationship* r = FindType(relationships, "sharedStrings")) strings_ = r->part;
    if (const TRelationship* r = FindType(relationships, "styles")) styles_ = r->part;
    // Sheets are matched to relationships by id and kept in the workbook's order. A sheet with no
    // worksheet relationship is left out, so sheet numbers count worksheets only.
    for (const TWorkbookHandler::TSheet& sheet : handler.sheets) {
      for (const TRelationship& r : relationships) {
        // Chart, dialog and macro sheets hold no cells to read: only worksheets count.
        if (r.id == sheet.id && r.type == "worksheet") {
          sheets_.push_back(TSheetEntry{sheet.name, r.part});
          break;
        }
      }
    }
  }

  int SheetCount() override { return static_cast<int>(sheets_.size()); }

  // Numbers are 1-based and checked before indexing, so number - 1 is within sheets_.
  std::u16string SheetName(int number) override {
    CheckSheetNumber(number, SheetCount());
    return platform::FromUtf8(sheets_[static_cast<std::size_t>(number - 1)].name);
  }

  // Each call reopens the package and reads the shared strings anew. The sheet holds the pool its
  // cells refer to.
  std::unique_ptr<TSpreadsheetSheet> Sheet(int number) override {
    CheckSheetNumber(number, SheetCount());
    const TZipPackage package(fileName_);
    auto sheet = std::make_unique<TCellsSheet>(ReadStrings(package));
    ReadCells(package, number, sheet->Pool(), sheet->Cells());
    CheckSheetSize(sheet->Cells());
    return sheet;
  }

  // Rows are handed to `table` while the part is parsed, after room is reserved from the part's
  // size. If the cells come out of order, the table is emptied and the sheet is read again whole,
  // then moved in after its size is checked.
  bool ReadSheet(int number, TStringTable& table) override {
    CheckSheetNumber(number, SheetCount());
    const TZipPackage package(fileName_);
    const std::shared_ptr<const TTextPool> pool = ReadStrings(package);
    TSheetCells cells(pool.get());
    cells.HandTo(table);
    Reserve(table, package.PartSize(sheets_[static_cast<std::size_t>(number - 1)].part));
    try {
      ReadCells(package, number, *pool, cells);
    } catch (const TSheetCells::ENotInOrder&) {
      // Rare: the file went back to rows already handed over, or holds more values
      // than a table may (CheckSheetSize then says so).
      table.Clear();
      TSheetCells whole(pool.get());
      ReadCells(package, number, *pool, whole);
      CheckSheetSize(whole);
      whole.MoveTo(table);
    }
    return true;
  }

  std::size_t UnreadCells() override { return unread_; }

 private:
  // Room for the table guessed from the size of the sheet's part, so that it does not
  // move its storage while it fills: a cell takes some 30 bytes of the part and its value
  // some 10 bytes of the table's text, so the guesses are generous, and room never
  // written takes no memory.
  static void Reserve(TStringTable& table, std::uint64_t partBytes) {
    // The guess is capped at 1 GiB of part. For example, a 64 MiB part asks for 1,048,576 rows (at
    // most kMaxRows), 4,194,304 cells and 32 MiB of text.
    constexpr std::uint64_t kMaxGuess = std::uint64_t{1} << 30;
    const std::uint64_t bytes = std::min(partBytes, kMaxGuess);
    try {
      table.Reserve(
          static_cast<std::size_t>(std::min<std::uint64_t>(bytes / 64, TSheetCells::kMaxRows)),
          static_cast<std::size_t>(bytes / 16));
      table.ReserveText(static_cast<std::size_t>(bytes / 2));
    } catch (const std::bad_alloc&) {
      // A guess the system refuses: the table grows as it fills instead.
    }
  }

  std::shared_ptr<const TTextPool> ReadStrings(const TZipPackage& package) const {
    // With no shared strings part the pool stays empty. Any type-s cell then counts as unread,
    // since every index is past the pool.
    auto pool = std::make_shared<TTextPool>();
    if (!strings_.empty() && package.Has(strings_)) {
      TSharedStringsHandler handler(*pool);
      package.ParseXml(strings_, handler);
      pool->Shrink();
    }
    return pool;
  }

  void ReadCells(const TZipPackage& package, int number, const TTextPool& pool,
                 TSheetCells& cells) const {
    // The styles are parsed again on every read. An empty list makes every number cell a plain
    // number.
    std::vector<TNumberKind> kinds;
    if (!styles_.empty() && package.Has(styles_)) {
      TStylesHandler handler;
      package.ParseXml(styles_, handler);
      kinds = handler.Kinds();
    }
    TSheetHandler handler(cells, pool, kinds, date1904_);
    package.ParseXml(sheets_[static_cast<std::size_t>(number - 1)].part, handler);
    // Finish runs after the whole part is parsed. unread_ is overwritten, so UnreadCells reports
    // the sheet read last.
    cells.Finish();
    unread_ = handler.unread_;
  }

  std::u16string fileName_;
  bool date1904_ = false;
  // Set by the const ReadCells.
  mutable std::size_t unread_ = 0;
  std::string strings_;
  std::string styles_;
  std::vector<TSheetEntry> sheets_;
};

}  // namespace

// The workbook's structure is read at once, so a file that is not a workbook fails here with
// ESpreadsheetError. Cells are read only when a sheet is asked for.
std::unique_ptr<TSpreadsheetWorkbook> OpenXlsxWorkbook(const std::u16string& fileName) {
  return std::make_unique<TXlsxWorkbook>(fileName);
}

}  // namespace zd
