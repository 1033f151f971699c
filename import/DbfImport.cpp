#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "dbf/dbf.h"
#include "import/CodePageUtils.h"
#include "import/ScriptUtils_IO.h"
#include "platform/codepage.h"
#include "platform/utf.h"

namespace zd {

namespace {

platform::CodePage CodePageOfName(std::u16string_view codePageName) {
  if (codePageName.empty()) return platform::AnsiCodePage();
  const int row = CodePageIndexByName(codePageName);
  if (row < 0) return platform::AnsiCodePage();
  unsigned number = 0;
  for (char16_t c : CodePageTable[static_cast<std::size_t>(row)].number) {
    if (c < u'0' || c > u'9') return platform::AnsiCodePage();
    number = number * 10 + unsigned(c - u'0');
    if (number > 0xFFFF) return platform::AnsiCodePage();
  }
  return static_cast<platform::CodePage>(number);
}

// The folder and the file name of a path, the folder with its trailing separator. A
// relative name counts from the current folder, as it does for every other file the
// user names.
void SplitTablePath(const std::u16string& fileName, std::u16string& folder,
                    std::u16string& name) {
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

}  // namespace

bool ImportDbfTable(const std::u16string& fileName, TArrayOfArrayOfString& table,
                    std::u16string& errorText, std::u16string_view codePageName) {
  errorText.clear();
  table.Clear();
  bool result = false;
  std::size_t row = 0;
  int fields = 0;
  try {
    dbf::TDbf dataset;
    dataset.Close();
    std::u16string folder, name;
    SplitTablePath(fileName, folder, name);
    dataset.SetFilePath(folder);
    dataset.SetTableName(name);
    const platform::CodePage codePage = CodePageOfName(codePageName);
    dbf::TDbfGlobals::Instance().SetDefaultOpenCodePage(codePage);
    dataset.Open();
    if (!codePageName.empty()) dataset.SetTableCodePage(codePage);
    if (!dataset.Active()) return false;

    fields = dataset.FieldCount();
    const std::int32_t count = dataset.LiveRecordCount();
    // Every field of a sound table takes at least one byte of each record, so its values
    // never outnumber the bytes of the file. A damaged header that declares many empty
    // fields would claim far more; refuse it rather than reserve memory the file cannot
    // back.
    std::error_code sizeError;
    const std::uintmax_t fileBytes =
        std::filesystem::file_size(platform::ToPath(folder + name), sizeError);
    if (!sizeError && std::uintmax_t(count) * std::uintmax_t(fields) > 4 * fileBytes + 65536) {
      throw dbf::EDbfError("Invalid DBF file.");
    }
    // Room for every value up front: growing the value list step by step would copy it
    // again and again and hold two copies at once at each step.
    const std::size_t rows = static_cast<std::size_t>(count) + 1;
    table.Reserve(rows, rows * static_cast<std::size_t>(fields));
    table.SetRowCount(rows);
    const dbf::TDbfFieldDefs& defs = *dataset.FieldDefs();
    for (int j = 0; j < fields; ++j) table.Append(0, defs.Items(j).FieldName());
    dataset.First();
    // One buffer for every value: the table copies each into its own store.
    std::u16string value;
    for (row = 1; row <= static_cast<std::size_t>(count); ++row) {
      if (dataset.Eof()) break;
      for (int j = 0; j < fields; ++j) {
        value.clear();
        dataset.AppendFieldText(j, value);
        table.Append(row, value);
      }
      dataset.Next();
      if (dataset.Eof()) break;
    }
    result = true;
  } catch (const std::exception& e) {
    errorText = platform::FromUtf8(e.what());
    // The row being read holds all its values, those not read yet empty.
    if (row >= 1 && row < table.RowCount()) table.SetRowLength(row, static_cast<std::size_t>(fields));
    result = false;
  } catch (...) {
    result = false;
  }
  return result;
}

}  // namespace zd
