#include "dbf/DbfImport.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "dbf/dbf.h"
#include "dbf/dbf_dbffile.h"
#include "platform/ImportFailure.h"
#include "platform/byteorder.h"
#include "platform/codepage.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/utf.h"

namespace zd {

namespace {

// The folder and the file name of a path, the folder with its trailing separator. A
// relative name counts from the current folder, as it does for every other file the
// user names.
void SplitTablePath(const std::u16string& fileName, std::u16string& folder, std::u16string& name) {
  std::u16string full = fileName;
  if (!full.empty() && full.front() != u'/') {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(platform::ToPath(full), ec);
    if (!ec) full = platform::FromPath(absolute);
  }
  const auto slash = full.rfind(u'/');
  folder = slash == std::u16string::npos ? std::u16string() : full.substr(0, slash + 1);
  name = slash == std::u16string::npos ? full : full.substr(slash + 1);
}

std::u16string Quoted(std::u16string_view text) { return u"„" + std::u16string(text) + u"“"; }

std::u16string Number(std::int64_t n) { return platform::FromUtf8(std::to_string(n)); }

std::u16string FileNamePart(std::u16string_view path) {
  const auto slash = path.rfind(u'/');
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string HexByte(std::uint8_t byte) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", byte);
  return platform::FromUtf8(hex);
}

// A type letter as the user can read it: the letter itself, or its byte value.
std::u16string LetterText(std::uint8_t letter) {
  if (letter > 0x20 && letter < 0x7F) return Quoted(std::u16string(1, char16_t(letter)));
  return HexByte(letter);
}

// The sentence the user reads about a failure of the reader; what went wrong and where,
// as far as it is known. record is the record being read (numbered from 1 as the grid
// shows it), 0 while the table opens.
std::u16string FailureSentence(const dbf::TDbfFaultInfo& info, const std::u16string& tablePath,
                               std::size_t record, std::u16string_view fieldName) {
  using dbf::TDbfFault;
  const std::u16string field = info.fieldName.empty() ? std::u16string(fieldName) : info.fieldName;
  std::u16string where;
  if (record > 0) {
    where = field.empty() ? u" (záznam " : u" (pole " + Quoted(field) + u", záznam ";
    where += Number(std::int64_t(record)) + u")";
  }
  switch (info.fault) {
    case TDbfFault::kFileNotFound:
      return info.file == tablePath || info.file.empty()
                 ? u"Soubor nebyl nalezen."
                 : u"Soubor " + Quoted(FileNamePart(info.file)) + u" nebyl nalezen.";
    case TDbfFault::kCannotOpen: {
      // The system's reason reads as it does for any other file that cannot be opened.
      const std::u16string reason = platform::OpenFailure(info.osError).Reason;
      if (info.file == tablePath || info.file.empty()) return reason;
      return u"Soubor poznámek " + Quoted(FileNamePart(info.file)) + u" nelze otevřít. " + reason;
    }
    case TDbfFault::kEmptyFile:
      return u"Soubor je prázdný, není to tabulka DBF.";
    case TDbfFault::kUnknownVersion:
      return u"Soubor není tabulka DBF: jeho první bajt (" + HexByte(info.byte) +
             u") neoznačuje žádnou známou verzi formátu.";
    case TDbfFault::kDbaseII:
      return u"Soubor je nejspíš tabulka dBase II, kterou program neumí číst.";
    case TDbfFault::kZeroLength:
      return u"Tabulka DBF je poškozená: hlavička udává nulovou délku hlavičky nebo záznamu.";
    case TDbfFault::kNoFields:
      return u"Tabulka DBF nemá žádná pole.";
    case TDbfFault::kFieldWithoutName:
      return u"Tabulka DBF je poškozená: pole č. " + Number(info.field + 1) + u" nemá jméno.";
    case TDbfFault::kUnknownFieldType:
      return u"Pole " + Quoted(info.fieldName) + u" (č. " + Number(info.field + 1) +
             u") má neznámý typ " + LetterText(info.byte) +
             u": tabulka je poškozená, nebo používá typ pole, který program neumí číst.";
    case TDbfFault::kTooManyValues:
      return u"Tabulka DBF je poškozená: hlavička popisuje víc polí, než soubor může obsahovat.";
    case TDbfFault::kInvalidTimestamp:
      return u"Pole " + Quoted(field) + u" záznamu " + Number(std::int64_t(record)) +
             u" neobsahuje platné datum a čas.";
    case TDbfFault::kMemoDamaged:
      return u"Soubor poznámek " + Quoted(FileNamePart(info.file)) +
             u" je poškozený: záznamy odkazují na poznámky, které by daly mnohem víc textu, než "
             u"soubory tabulky obsahují" +
             where + u".";
    case TDbfFault::kOther:
      break;
  }
  return u"Tabulku DBF se nepodařilo přečíst" + where + u".";
}

// A table cut short inside its header reads as zeros past the end of the file, which the
// reader takes for a field without a name or of no type: the user would look for a bad
// field where the file only ends too soon. nullopt when the header is all there.
std::optional<platform::TFailure> CutShortHeader(const std::u16string& tablePath,
                                                 const dbf::EDbfFailure& failure) {
  using dbf::TDbfFault;
  switch (failure.Info().fault) {
    case TDbfFault::kOther:
    case TDbfFault::kZeroLength:
    case TDbfFault::kNoFields:
    case TDbfFault::kFieldWithoutName:
    case TDbfFault::kUnknownFieldType:
      break;
    default:
      return std::nullopt;
  }
  std::string head;
  std::uint64_t size = 0;
  if (!platform::ReadFileHead(tablePath, dbf::header::kFixedSize, head, size)) return std::nullopt;
  if (head.size() <= dbf::header::kHeaderLength + 1) return std::nullopt;  // no length to compare
  const std::size_t headerLength = platform::le::Load16(head.data() + dbf::header::kHeaderLength);
  if (size >= headerLength) return std::nullopt;
  return platform::TFailure{u"Tabulka DBF je neúplná nebo poškozená: soubor má " +
                                Number(static_cast<std::int64_t>(size)) +
                                u" bajtů, ale jeho hlavička jich udává " +
                                Number(static_cast<std::int64_t>(headerLength)) + u".",
                            platform::FromUtf8(failure.what())};
}

}  // namespace

platform::TResult ImportDbfTable(const std::u16string& fileName, TStringTable& table,
                                 platform::TReadEncoding encoding,
                                 std::vector<std::int32_t>* recordNumbers,
                                 std::vector<std::u16string>* notes) {
  table.Clear();
  if (recordNumbers) recordNumbers->clear();
  std::size_t row = 0;
  int fields = 0;
  int field = -1;
  std::u16string tablePath;
  std::vector<std::u16string> names;
  auto fail = [&](platform::TFailure failure) {
    // The row being read holds all its values, those not read yet empty.
    if (row >= 1 && row < table.RowCount())
      table.SetRowLength(row, static_cast<std::size_t>(fields));
    return failure;
  };
  auto fieldName = [&]() {
    return field >= 0 && field < int(names.size()) ? names[std::size_t(field)] : std::u16string();
  };
  try {
    dbf::TDbf dataset;
    dataset.Close();
    std::u16string folder, name;
    SplitTablePath(fileName, folder, name);
    tablePath = folder + name;
    // The reader would take a folder for a missing file.
    std::error_code folderError;
    if (std::filesystem::is_directory(platform::ToPath(tablePath), folderError)) {
      return platform::OpenFailure(EISDIR);
    }
    dataset.SetFilePath(folder);
    dataset.SetTableName(name);
    const bool utf8 = encoding == platform::TReadEncoding::kUtf8;
    const platform::CodePage codePage = utf8 ? platform::kCpUtf8 : platform::AnsiCodePage();
    dbf::TDbfGlobals::Instance().SetDefaultOpenCodePage(codePage);
    dataset.Open();
    if (utf8) dataset.SetTableCodePage(codePage);
    if (!dataset.Active()) return fail({FailureSentence({}, tablePath, 0, {}), {}});

    fields = dataset.FieldCount();
    const std::int32_t count = dataset.LiveRecordCount();
    // Every field of a sound table takes at least one byte of each record, so its values
    // never outnumber the bytes of the file. A damaged header that declares many empty
    // fields would claim far more; refuse it rather than reserve memory the file cannot
    // back.
    const std::optional<platform::TFileStamp> stamp = platform::FileStampOf(folder + name);
    if (stamp && std::uintmax_t(count) * std::uintmax_t(fields) > 4 * stamp->Size + 65536) {
      throw dbf::EDbfError("Invalid DBF file.", dbf::TDbfFaultInfo(dbf::TDbfFault::kTooManyValues));
    }
    // Room for every value up front: growing the value list step by step would copy it
    // again and again and hold two copies at once at each step.
    const std::size_t rows = static_cast<std::size_t>(count) + 1;
    table.Reserve(rows, rows * static_cast<std::size_t>(fields));
    table.SetRowCount(rows);
    const dbf::TDbfFieldDefs& defs = *dataset.FieldDefs();
    for (int j = 0; j < fields; ++j) {
      names.push_back(defs.Items(j).FieldName());
      table.Append(0, names.back());
      if (notes && defs.Items(j).FieldType() == dbf::TFieldType::ftUnknown) {
        const auto letter = static_cast<std::uint8_t>(defs.Items(j).NativeFieldType());
        notes->push_back(u"Pole " + names.back() + u" má neznámý typ " +
                         (letter > 0x20 && letter < 0x7F ? std::u16string(1, char16_t(letter))
                                                         : HexByte(letter)) +
                         u"; zobrazeno šestnáctkově.");
      }
    }
    dataset.First();
    // One buffer for every value: the table copies each into its own store.
    std::u16string value;
    if (recordNumbers) recordNumbers->reserve(static_cast<std::size_t>(count));
    for (row = 1; row <= static_cast<std::size_t>(count); ++row) {
      if (dataset.Eof()) break;
      if (recordNumbers) recordNumbers->push_back(dataset.RecordNumber());
      for (field = 0; field < fields; ++field) {
        value.clear();
        dataset.AppendFieldText(field, value);
        table.Append(row, value);
      }
      field = -1;
      dataset.Next();
      if (dataset.Eof()) break;
    }
    return {};
  } catch (const dbf::EDbfFailure& e) {
    if (std::optional<platform::TFailure> cut = CutShortHeader(tablePath, e)) return fail(*cut);
    // The sentence says what and where; the reader's own text is the detail.
    return fail(
        {FailureSentence(e.Info(), tablePath, row, fieldName()), platform::FromUtf8(e.what())});
  } catch (const std::exception& e) {
    return fail(ImportFailure(e, FailureSentence({}, tablePath, row, fieldName())));
  } catch (...) {
    // Nothing below throws anything else; should a library ever do, the import still
    // fails here, with what is known of where, instead of taking the window down.
    return fail({FailureSentence({}, tablePath, row, fieldName()), {}});
  }
}

}  // namespace zd
